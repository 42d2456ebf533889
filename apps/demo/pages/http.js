// HTTP client: a GET through libcurl, its status, headers and the start of its body.
tour.page('http', function () {
  var app = tour.app;
  var client = app.http.createClient();
  tour.$('http-form').addEventListener('submit', function () {
    var url = tour.$('http-url').value.trim();
    tour.facts('http-result', [['Requesting', url]]);
    tour.$('http-body').textContent = '';
    var started = Date.now();
    var ok = client.get(url);
    var elapsed = Date.now() - started;
    if (!ok) {
      tour.facts('http-result', [['URL', url], ['Error', client.getError(), 'bad']]);
      return;
    }
    var body = String(client.getContent());
    tour.facts('http-result', [['URL', url], ['Status', client.getResponseCode(), 'ok'],
                               ['Content type', client.getContentType ? client.getContentType() : ''],
                               ['Body', body.length + ' characters'], ['Time', elapsed + ' ms']]);
    tour.$('http-body').textContent = body.slice(0, 4000);
    console.log('http', client.getResponseCode(), body.length);
  });
});
