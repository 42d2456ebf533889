// Shared slots and single instance: text slots every running instance sees, and a named lock.
tour.page('shared', function () {
  var app = tour.app.appliction;
  function slot() { return Math.max(0, Math.min(19, parseInt(tour.$('slot-index').value, 10) || 0)); }
  function report(pairs) { tour.facts('shared-result', pairs); }
  tour.$('slot-set').onclick = function () {
    app.sharedSet(slot(), tour.$('slot-text').value);
    report([['Slot ' + slot(), 'written: ' + tour.$('slot-text').value, 'ok']]);
  };
  tour.$('slot-get').onclick = function () {
    report([['Slot ' + slot(), app.sharedGet(slot()) || '(empty)']]);
  };
  tour.$('mutex-take').onclick = function () {
    var name = tour.$('mutex-name').value;
    var taken = app.createMutex(name);
    report([['Lock ' + name, taken ? 'taken by this instance' : 'held by another instance', taken ? 'ok' : 'bad']]);
  };
  tour.$('mutex-release').onclick = function () {
    var name = tour.$('mutex-name').value;
    app.releaseMutex(name);
    report([['Lock ' + name, app.isMutex(name) ? 'still held elsewhere' : 'free']]);
  };
});
