// Workbooks: the order table exported as xlsx (header row in bold, line totals and the sum as
// formulas a spreadsheet program computes), then opened again and read back.
tour.page('workbook', function () {
  var app = tour.app;
  tour.$('workbook-path').value = tour.dataPath('order.xlsx');
  function rows() {
    var result = [];
    var lines = document.querySelectorAll('#order tbody tr');
    for (var i = 0; i < lines.length; ++i) {
      var inputs = lines[i].querySelectorAll('input');
      result.push([inputs[0].value, Number(inputs[1].value), Number(inputs[2].value)]);
    }
    return result;
  }
  tour.$('workbook-export').onclick = function () {
    var path = tour.$('workbook-path').value;
    app.file.remove(path);
    var book = app.excel.createBook(path);
    var bold = app.excel.createFormat();
    bold.setFontBold(true);
    var money = app.excel.createFormat();
    money.setNumberFormat('#,##0.00');
    ['Item', 'Quantity', 'Unit price', 'Line total'].forEach(function (title, i) { book.write(1, i + 1, title, bold); });
    var order = rows();
    order.forEach(function (row, i) {
      var line = i + 2;
      book.write(line, 1, row[0]);
      book.write(line, 2, row[1]);
      book.write(line, 3, row[2], money);
      book.write('D' + line, '=B' + line + '*C' + line, money);
    });
    var last = order.length + 1;
    book.write('C' + (last + 1), 'Total', bold);
    book.write('D' + (last + 1), '=SUM(D2:D' + last + ')', money);
    book.setColumnWidth(1, 24);
    var ok = book.save();
    tour.facts('workbook-result', [['Exported', ok ? path : 'failed', ok ? 'ok' : 'bad'],
                                   ['Rows', order.length], ['Total formula', '=SUM(D2:D' + last + ')']]);
  };
  tour.$('workbook-open').onclick = function () {
    var path = tour.$('workbook-path').value;
    if (!app.file.isExits(path)) {
      tour.facts('workbook-result', [['Re-opened', 'export first', 'bad']]);
      return;
    }
    var book = app.excel.createBook(path);
    var pairs = [['Re-opened', path, 'ok'], ['Rows', book.rowCount()]];
    for (var row = 2; row <= book.rowCount(); ++row) {
      var item = book.read(row, 1);
      if (item) pairs.push(['Row ' + row, item + ', ' + book.read(row, 2) + ' x ' + book.read(row, 3)]);
    }
    tour.facts('workbook-result', pairs);
  };
});
