// Automation: the session bus's own object, called from page script.
tour.page('automation', function () {
  tour.$('bus-list').onclick = function () {
    var body = tour.$('bus-names');
    body.innerHTML = '';
    var com = tour.app.com;
    var bus = com ? com.createObject('org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus') : null;
    if (!bus) {
      tour.addRow('bus-names', ['No session bus here (start one with dbus-run-session).']);
      return;
    }
    var names = bus.ListNames() || [];
    names.sort().forEach(function (name) { tour.addRow('bus-names', [name]); });
    console.log('bus names', names.length);
  };
});
