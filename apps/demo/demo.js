// The demo start page: a frameless window whose page draws its own title bar.
(function () {
  var me = window.CorvanixMe;
  var app = window.Corvanix;
  if (!me || !app) {
    document.getElementById('facts').textContent = 'Not running inside Corvanix.';
    return;
  }

  me.setDialogWH(760, 480);
  me.centerAvail();
  me.show();

  document.getElementById('titlebar').onmousedown = function (e) {
    if (e.target.tagName !== 'BUTTON') me.move();
  };
  document.getElementById('min').onclick = function () { me.showMinimized(); };
  document.getElementById('close').onclick = function () { me.close(); };

  document.getElementById('open').onclick = function () {
    var second = app.dialogs.get('second') || app.dialogs.add('second', '/Resources/second.html');
    second.setDialogWH(420, 260);
    second.centerAvail();
    second.show();
  };
  document.getElementById('ping').onclick = function () {
    var second = app.dialogs.get('second');
    document.getElementById('reply').textContent = second ? '' : 'Open the second window first.';
    if (second) second.postMessage('hello', 'from the main window');
  };
  me.onMessage.connect(function (sender, cmd, message) {
    if (cmd === 'reply') document.getElementById('reply').textContent = message;
  });

  function showVisits() {
    document.getElementById('visits').textContent =
      'Visits counted: ' + (me.getCookie('visits', 'corvanix.local') || '0');
  }
  document.getElementById('count').onclick = function () {
    var visits = parseInt(me.getCookie('visits', 'corvanix.local') || '0', 10) + 1;
    me.setCookie('visits', String(visits), 'corvanix.local');
    showVisits();
  };
  showVisits();

  document.getElementById('facts').textContent =
    'Window handle: ' + me.getHandle() + '\n' +
    'Open windows:  ' + app.dialogs.count() + '\n' +
    'User agent:    ' + me.systemUserAgent();
})();
