// The demo start page: a frameless window whose page draws its own title bar.
(function () {
  var me = window.CorvanixMe;
  var app = window.Corvanix;
  if (!me || !app) {
    document.getElementById('facts').textContent = 'Not running inside Corvanix.';
    return;
  }

  // Started with a page or a URL (Corvanix ./app/index.html, Corvanix https://example.org): open it
  // in this window instead of the demo.
  var target = launchTarget(app.appliction ? app.appliction.getArguments() : []);
  me.setDialogWH(target ? 1024 : 760, target ? 720 : 480);
  me.centerAvail();
  me.show();
  if (target) {
    me.setUrl(target);
    return;
  }

  document.getElementById('titlebar').onmousedown = function (e) {
    if (e.target.tagName !== 'BUTTON') me.move();
  };
  document.getElementById('min').onclick = function () { me.showMinimized(); };
  document.getElementById('close').onclick = function () { me.close(); };

  document.getElementById('open').onclick = function () {
    var second = app.dialogs.get('second');
    if (!second) {
      second = app.dialogs.add('second', '');
      second.setUrl(new URL('second.html', location.href).href);
    }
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
    'Start page:    ' + location.href + '\n' +
    'Window handle: ' + me.getHandle() + '\n' +
    'Open windows:  ' + app.dialogs.count() + '\n' +
    'User agent:    ' + me.systemUserAgent();
  function launchTarget(args) {
    // args[0] is the program; the first argument that is no switch names the page.
    for (var i = 1; i < args.length; ++i) {
      var arg = args[i];
      if (!arg || arg.charAt(0) === '-') continue;
      if (/^[a-z][a-z0-9+.-]*:/i.test(arg)) return arg;
      // A path, relative to the directory the program was started in.
      return 'file://' + encodeURI(app.path.absolutePath(arg));
    }
    return '';
  }
})();
