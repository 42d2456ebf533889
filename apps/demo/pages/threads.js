// Script threads: work in a worker engine while this page keeps animating.
tour.page('threads', function () {
  var worker = tour.app.thread; // one object, kept: each read of .thread makes a new one
  worker.evaluate('function countPrimes(limit) {' +
    ' var sieve = [], count = 0;' + // the worker engine (QtScript) has no typed arrays
    ' for (var i = 2; i < limit; ++i) { if (sieve[i]) continue; ++count;' +
    '   for (var j = i * i; j < limit; j += i) sieve[j] = 1; }' +
    ' return count; }');
  tour.$('thread-form').addEventListener('submit', function () {
    var limit = Math.max(10, Math.min(50000000, parseInt(tour.$('prime-limit').value, 10) || 0));
    var started = Date.now();
    var frames = 0;
    var counting = true;
    (function tick() { if (counting) { ++frames; requestAnimationFrame(tick); } })();
    var count = worker.evaluate('countPrimes(' + limit + ')');
    counting = false;
    tour.facts('thread-result', [['Primes below ' + limit, count, 'ok'], ['Time', (Date.now() - started) + ' ms'],
                                 ['Frames painted meanwhile', frames]]);
    console.log('primes', limit, count);
  });
});
