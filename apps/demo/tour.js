// The tour's frame: the page's own title bar, the page list on the left, and small helpers the
// pages share. Each file of pages/ adds one page with tour.page(name, setUp).
var tour = (function () {
  var me = window.CorvanixMe;
  var app = window.Corvanix;
  var setUps = {};
  var done = {};

  function $(id) { return document.getElementById(id); }

  function time() {
    var d = new Date();
    function two(n) { return (n < 10 ? '0' : '') + n; }
    return two(d.getHours()) + ':' + two(d.getMinutes()) + ':' + two(d.getSeconds());
  }

  // Appends a row of texts to a table body (newest first when asked).
  function addRow(bodyId, cells, newestFirst) {
    var row = document.createElement('tr');
    cells.forEach(function (text) {
      var cell = document.createElement('td');
      cell.textContent = String(text);
      row.appendChild(cell);
    });
    var body = $(bodyId);
    if (newestFirst && body.firstChild) body.insertBefore(row, body.firstChild);
    else body.appendChild(row);
    return row;
  }

  // Fills a two-column table body from [label, value] pairs.
  function facts(bodyId, pairs) {
    var body = $(bodyId);
    body.innerHTML = '';
    pairs.forEach(function (pair) {
      var row = document.createElement('tr');
      var head = document.createElement('th');
      head.textContent = pair[0];
      var cell = document.createElement('td');
      cell.textContent = String(pair[1]);
      if (pair[2]) cell.className = pair[2];
      row.appendChild(head);
      row.appendChild(cell);
      body.appendChild(row);
    });
  }

  // A file of the tour's own folder in the program's data folder: the tour never writes where the
  // user keeps things.
  function dataPath(name) {
    var folder = app.path.getDataLocation() + '/tour';
    app.dir.mkpath(folder);
    return folder + '/' + name;
  }

  function show(name) {
    if (!setUps[name]) return;
    var pages = document.querySelectorAll('.page');
    for (var i = 0; i < pages.length; ++i) pages[i].className = 'page' + (pages[i].id === 'page-' + name ? ' current' : '');
    var buttons = document.querySelectorAll('#sidebar button');
    for (var j = 0; j < buttons.length; ++j)
      buttons[j].className = buttons[j].getAttribute('data-page') === name ? 'current' : '';
    if (!done[name]) {
      done[name] = true;
      try { setUps[name](); } catch (e) { console.error('page ' + name + ' failed to set up', e); }
    }
    if (layoutWanted) reportLayout(name);
  }

  // With the switch --layout the tour prints where the controls of each page it shows are, for
  // tests and screenshot scripts that click them as a person would.
  var layoutWanted = false;
  function reportLayout(name) {
    var boxes = {};
    var controls = document.querySelectorAll('#sidebar button, #page-' + name + ' [id]');
    for (var i = 0; i < controls.length; ++i) {
      var element = controls[i];
      var r = element.getBoundingClientRect();
      if (r.width === 0 && r.height === 0) continue;
      var key = element.id || 'nav-' + element.getAttribute('data-page');
      boxes[key] = [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)];
    }
    console.log('tour-layout ' + name + ' ' + JSON.stringify(boxes));
  }

  function start() {
    if (!me || !app) {
      document.body.textContent = 'The tour runs inside Corvanix.';
      return;
    }
    var args = app.appliction ? app.appliction.getArguments() : [];
    // Started with a page or a URL (Corvanix ./app/index.html, Corvanix https://example.org): open
    // it in this window instead of the tour.
    var target = launchTarget(args);
    me.setDialogWH(target ? 1024 : 1000, target ? 720 : 680);
    me.centerAvail();
    me.show();
    if (target) {
      me.setUrl(target);
      return;
    }
    layoutWanted = args.indexOf('--layout') >= 0;
    $('titlebar').addEventListener('mousedown', function (e) {
      if (e.target.tagName !== 'BUTTON') me.move();
    });
    $('min').onclick = function () { me.showMinimized(); };
    $('close').onclick = function () { me.close(); };
    var buttons = document.querySelectorAll('#sidebar button');
    for (var i = 0; i < buttons.length; ++i) {
      buttons[i].onclick = (function (name) { return function () { show(name); }; })(buttons[i].getAttribute('data-page'));
    }
    // Forms of the tour never leave the page.
    var forms = document.querySelectorAll('form');
    for (var j = 0; j < forms.length; ++j) forms[j].addEventListener('submit', function (e) { e.preventDefault(); });
    var first = location.hash ? location.hash.slice(1) : 'welcome';
    show(setUps[first] ? first : 'welcome');
    console.log('tour ready');
  }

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

  return {
    me: me,
    app: app,
    $: $,
    time: time,
    addRow: addRow,
    facts: facts,
    dataPath: dataPath,
    show: show,
    start: start,
    page: function (name, setUp) { setUps[name] = setUp; },
    layout: function (name) { if (layoutWanted) reportLayout(name); },
  };
})();
