// Welcome: what this window is, and a cookie kept in the cookie file across restarts.
tour.page('welcome', function () {
  var me = tour.me, app = tour.app;
  function showVisits() {
    tour.$('visits').textContent = 'Visits counted: ' + (me.getCookie('visits', 'corvanix.local') || '0');
  }
  tour.$('count').onclick = function () {
    var visits = parseInt(me.getCookie('visits', 'corvanix.local') || '0', 10) + 1;
    me.setCookie('visits', String(visits), 'corvanix.local');
    showVisits();
  };
  showVisits();
  tour.facts('facts', [
    ['Runtime version', app.appliction.ver()],
    ['Start page', location.href],
    ['Window handle', me.getHandle()],
    ['Open windows', app.dialogs.count()],
    ['Program folder', app.path.getAppPath()],
    ['Data folder', app.path.getDataLocation()],
    ['User agent', me.systemUserAgent()]
  ]);
});
