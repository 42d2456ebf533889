// Downloads: links to files are saved into a folder, with their progress.
tour.page('downloads', function () {
  var me = tour.me;
  var folder = tour.dataPath('downloads');
  tour.app.dir.mkpath(folder);
  tour.$('download-folder').value = folder;
  me.setDownloadPath(folder);
  var rows = {};
  function row(url) {
    if (!rows[url]) rows[url] = tour.addRow('downloads', [url.split('/').pop() || url, '0 %', ''], true);
    return rows[url];
  }
  me.onDownloadProgress.connect(function (sender, url, received, total) {
    row(url).cells[1].textContent = total > 0 ? Math.round(received * 100 / total) + ' %' : received + ' bytes';
  });
  me.onDownloadFinished.connect(function (sender, url, file, ok, error) {
    var cells = row(url).cells;
    cells[1].textContent = ok ? '100 %' : '';
    cells[2].textContent = ok ? file : error;
    cells[2].className = ok ? 'ok' : 'bad';
  });
  tour.$('download-folder-set').onclick = function () {
    folder = tour.$('download-folder').value;
    tour.app.dir.mkpath(folder);
    me.setDownloadPath(folder);
  };
  // A download is a navigation to a file: in a frame of its own, so that this page stays.
  tour.$('download-start').onclick = function () {
    var url = tour.$('download-url').value.trim();
    if (!url) return;
    row(url);
    var frame = document.createElement('iframe');
    frame.style.display = 'none';
    frame.src = url;
    document.body.appendChild(frame);
  };
});
