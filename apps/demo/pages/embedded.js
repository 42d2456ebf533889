// Embedded views: a nested web view steered from here (its document answers through InvokeMe),
// and the browser widget, made when first asked for.
tour.page('embedded', function () {
  var nested = tour.$('nested');
  var inner = '<html><body style="font-family: sans-serif; font-size: 13px; margin: 10px">' +
    '<b>Nested page</b> <span id="greeting">waiting for a name</span> ' +
    '<button id="answer" onclick="InvokeMe.postMessage(\'answer\', \'Hello back from the nested page\')">Answer</button>' +
    '<script>function greet(name) { document.getElementById("greeting").textContent = "Hello, " + name + "!";' +
    ' InvokeMe.map().string().insert("name", name); }</script></body></html>';
  if (!nested || typeof nested.html !== 'function') {
    tour.$('nested-reply').textContent = 'The nested view plug-in is not installed.';
    return;
  }
  nested.html(inner, 'about:blank');
  nested.onMessage.connect(function (sender, cmd, message) {
    tour.$('nested-reply').textContent = 'Nested page says: ' + message;
  });
  tour.$('nested-greet').onclick = function () {
    nested.eval('greet(' + JSON.stringify(tour.$('nested-name').value) + ')');
    tour.$('nested-reply').textContent = 'Stored in the nested store: ' + nested.getInvokeMe().map().string().get('name');
  };
  tour.$('browser-open').onclick = function () {
    var browser = tour.$('browser');
    if (!browser) {
      browser = document.createElement('embed');
      browser.id = 'browser';
      browser.type = 'application/x-corvanix-ie';
      browser.width = '100%';
      browser.height = '160';
      tour.$('browser-frame').appendChild(browser);
    }
    var url = tour.$('browser-url').value.trim();
    setTimeout(function () {
      if (typeof browser.nav === 'function') browser.nav(url);
      else tour.$('browser-frame').textContent = 'The browser widget is not installed (its own package).';
    }, 0);
  };
});
