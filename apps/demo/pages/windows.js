// Windows and messages: a second frameless window, messages both ways, this window's size and
// stacking.
tour.page('windows', function () {
  var me = tour.me, app = tour.app;
  function second() { return app.dialogs.get('second'); }
  function open(then) {
    var window2 = second();
    if (window2) {
      window2.show();
      if (then) then(window2);
      return;
    }
    window2 = app.dialogs.add('second', '');
    window2.onLoadFinished.connect(function (sender, ok) {
      if (!ok) return; // the empty start document reports first
      window2.setDialogWH(440, 260);
      window2.move(me.x() + me.width() - 470, me.y() + me.height() - 290); // over the empty corner
      window2.show();
      if (then) then(window2);
      then = null;
    });
    window2.setUrl(new URL('second.html', location.href).href);
  }
  tour.$('open-second').onclick = function () { open(); };
  tour.$('message-form').addEventListener('submit', function () {
    var text = tour.$('message').value;
    open(function (window2) {
      window2.postMessage('hello', text);
      tour.addRow('messages', [tour.time(), 'tour', text], true);
    });
  });
  me.onMessage.connect(function (sender, cmd, message) {
    if (cmd === 'reply') tour.addRow('messages', [tour.time(), 'second window', message], true);
  });
  tour.$('size-form').addEventListener('submit', function () {
    var width = parseInt(tour.$('width').value, 10), height = parseInt(tour.$('height').value, 10);
    if (width >= 640 && height >= 400) me.setDialogWH(width, height);
  });
  tour.$('on-top').onchange = function () { me.topMost(this.checked); };
});
