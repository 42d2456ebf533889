// Dialog hooks: alert and confirm answered by a script handler, or shown as usual boxes.
tour.page('dialogs', function () {
  var me = tour.me;
  function hooked() { return tour.$('hook-dialogs').checked; }
  // The callback object is the page's one: its answer stays from the last call, so every call sets it.
  function letBoxShow(e, msg) { e.system(true); e.message(msg); }
  me.onAlert.connect(function (sender, e, msg) {
    if (!hooked()) return letBoxShow(e, msg);
    e.system(false); // answered here: no box
    tour.addRow('dialog-log', ['alert', msg, 'shown in this table instead'], true);
  });
  me.onConfirm.connect(function (sender, e, msg) {
    if (!hooked()) return letBoxShow(e, msg);
    e.system(false);
    e.retBool(tour.$("confirm-answer").checked);
  });
  tour.$('run-alert').onclick = function () {
    alert('Saved at ' + tour.time());
    if (!hooked()) tour.addRow('dialog-log', ['alert', 'Saved at ...', 'box closed by the user'], true);
  };
  tour.$('run-confirm').onclick = function () {
    var text = 'Delete the draft of ' + tour.time() + '?';
    var result = confirm(text);
    tour.addRow('dialog-log', ['confirm', text, result ? 'yes' : 'no'], true);
  };
});
