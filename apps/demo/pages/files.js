// Files and ciphers: a text saved and read back in the chosen encoding, sealed and opened with a key,
// and its digest.
tour.page('files', function () {
  var app = tour.app;
  tour.$('file-name').value = tour.dataPath('note.txt');
  function report(pairs) { tour.facts('file-results', pairs); }
  tour.$('file-save').onclick = function () {
    var name = tour.$('file-name').value, encoding = tour.$('file-encoding').value;
    var text = tour.$('file-text').value;
    var ok = app.file.write(name, text, encoding);
    report([['Saved', ok ? name : 'failed', ok ? 'ok' : 'bad'], ['Size on disk', app.file.size(name) + ' bytes'],
            ['Encoding', encoding], ['MD5 of the text', app.cry.md5(text)]]);
  };
  tour.$('file-load').onclick = function () {
    var name = tour.$('file-name').value, encoding = tour.$('file-encoding').value;
    if (!app.file.isExits(name)) {
      report([['Loaded', 'no such file: ' + name, 'bad']]);
      return;
    }
    var text = String(app.file.readString(name, encoding)).replace(/\n$/, '');
    tour.$('file-text').value = text;
    report([['Loaded', name, 'ok'], ['Characters', text.length], ['Encoding', encoding]]);
  };
  tour.$('encrypt').onclick = function () {
    var sealed = app.cry.encrypt(tour.$('file-text').value, tour.$('cipher-key').value);
    tour.$('file-text').value = sealed;
    report([['Encrypted', sealed.length + ' characters of cipher text'], ['Key', tour.$('cipher-key').value]]);
  };
  tour.$('decrypt').onclick = function () {
    var plain = app.cry.decrypt(tour.$('file-text').value, tour.$('cipher-key').value);
    report(plain ? [['Decrypted', plain, 'ok']] : [['Decrypted', 'not cipher text of this key', 'bad']]);
    if (plain) tour.$('file-text').value = plain;
  };
});
