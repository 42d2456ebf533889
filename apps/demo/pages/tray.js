// Tray: an icon drawn by the page, its tool tip, balloon and menu texts, and the events it sends.
tour.page('tray', function () {
  var me = tour.me;
  function icon() {
    var canvas = document.createElement('canvas');
    canvas.width = canvas.height = 32;
    var c = canvas.getContext('2d');
    c.fillStyle = '#1f6feb';
    c.fillRect(0, 0, 32, 32);
    c.fillStyle = '#ffffff';
    c.font = 'bold 22px sans-serif';
    c.fillText('C', 8, 24);
    return canvas.toDataURL('image/png').split(',')[1];
  }
  function log(text) {
    tour.addRow('tray-log', [tour.time(), text], true);
    console.log('tray ' + text);
  }
  me.onTrayIconTrigger.connect(function () { log('icon clicked'); });
  me.onTrayIconDoubleClick.connect(function () { log('icon double-clicked'); });
  me.onTrayIconMenuShowWindow.connect(function () { log('menu: show window'); me.showNormal(); me.activateWindow(); });
  me.onTrayIconMenuQuit.connect(function () { log('menu: quit (the tour keeps running)'); });
  tour.$('tray-show').onclick = function () {
    me.setTrayBase64Icon(icon());
    me.setTrayToolTip(tour.$('tray-tip').value);
    me.setTrayVisible(true);
    log('icon shown');
  };
  tour.$('tray-hide').onclick = function () { me.setTrayVisible(false); log('icon hidden'); };
  tour.$('tray-message').onclick = function () { me.showTrayMessage('Corvanix tour', tour.$('tray-tip').value, 3000); };
  tour.$('tray-texts').onclick = function () {
    me.setTrayMenuTexts(tour.$('tray-open-text').value, tour.$('tray-quit-text').value);
    log('menu texts set');
  };
});
