// Capture and PDF: the form as an image (with what was typed into it), and the page printed into a
// PDF file.
tour.page('capture', function () {
  var me = tour.me;
  tour.$('pdf-path').value = tour.dataPath('form.pdf');
  tour.$('capture-form-button').onclick = function () {
    var png = me.elementshot('#capture-form');
    tour.$('capture-image').src = png ? 'data:image/png;base64,' + png : '';
    tour.$('capture-status').textContent = png ? 'Captured ' + Math.round(png.length * 3 / 4 / 1024) + ' KiB of PNG.' : 'Nothing captured.';
  };
  tour.$('print-pdf').onclick = function () {
    var path = tour.$('pdf-path').value;
    var ok = me.printToPdf(path);
    tour.$('capture-status').textContent = ok ? 'Printed to ' + path : 'Printing failed.';
    console.log('pdf', ok, path);
  };
});
