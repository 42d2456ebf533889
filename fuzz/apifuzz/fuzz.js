// Page-script API fuzzer: calls every method of every native object a page can reach with a table
// of hostile argument sets, with a throwing handler on every signal. Each call is logged on the
// console ("FUZZ <index> <call>") before it is made, so that the driver (run.py) can name the call
// that crashed or hung the program and start the next run at the call after it (FUZZ_START, set in
// start.js). Calls are numbered in one fixed order: round by round through the argument sets, and
// within a round object by object and method by method.
(function () {
    'use strict';
    var start = window.FUZZ_START || 0;
    var throwingHandlers = window.FUZZ_THROWING_HANDLERS !== false;
    var work = window.FUZZ_WORK || '/tmp';
    var log = function (text) { console.log('FUZZ ' + text); };

    // ---- argument sets
    var big = new Array(10 * 1024 * 1024 + 1).join('x'); // 10 M characters
    var selfRef = { name: 'self' };
    selfRef.self = selfRef;
    selfRef.list = [selfRef];
    var throwing = { toString: function () { throw new Error('toString'); }, valueOf: function () { throw new Error('valueOf'); } };
    var values = [
        ['null', null], ['undefined', undefined], ['NaN', NaN], ['Infinity', Infinity],
        ['-Infinity', -Infinity], ['-1', -1], ['0', 0], ['2^31', 2147483648], ['2^31-1', 2147483647],
        ['-2^31', -2147483648], ['2^53', 9007199254740992], ['1.5', 1.5], ['true', true], ['""', ''],
        ['"a"', 'a'], ['10M string', big], ['NUL and lone surrogates', 'a\u0000b\ud800c\udc00'],
        ['"%1"', '%1 %2 %n'], ['"../.."', '../..'], ['{}', {}], ['[]', []], ['[1,2,3]', [1, 2, 3]],
        ['function', function () { return 1; }], ['throwing toString', throwing],
        ['self-referencing object', selfRef], ['native object', null /* set below */],
        ['{length: 2^31}', { length: 2147483648 }], ['date', new Date(0)], ['regexp', /x/g]
    ];

    // ---- the objects: roots, their properties, what the factories hand out, a second window and
    // the elements of both plug-ins
    var pool = [];
    var seen = [];
    function add(name, object) {
        if (!object || typeof object !== 'object' || seen.indexOf(object) >= 0)
            return;
        seen.push(object);
        pool.push({ name: name, object: object });
    }
    add('Corvanix', window.Corvanix);
    add('CorvanixMe', window.CorvanixMe);
    Object.keys(window.Corvanix).sort().forEach(function (key) {
        if (key.indexOf('(') < 0 && key !== 'thread')
            add('Corvanix.' + key, window.Corvanix[key]);
    });
    var C = window.Corvanix;
    add('Corvanix.thread', C.thread);
    add('Corvanix.http.createClient()', C.http.createClient());
    add('Corvanix.excel.createFormat()', C.excel.createFormat());
    add("Corvanix.excel.createBook(path)", C.excel.createBook(work + '/fuzz.xlsx'));
    add('Corvanix.appliction.websocket(0)', C.appliction.websocket(0));
    add("Corvanix.dialogs.add('fuzz-second', '')", C.dialogs.add('fuzz-second', ''));
    ['application/x-corvanix-webkit2', 'application/x-corvanix-ie'].forEach(function (type) {
        var element = document.getElementById(type);
        var members = element ? Object.keys(element) : [];
        if (members.some(function (k) { return k.indexOf('(') > 0; }))
            add('embed ' + type, element);
    });
    values[25][1] = C.file;

    // Calls that end this run, start other programs or wait for a person are left out; navigation
    // and script switches only on the second window (this page must stay).
    var never = ['quit', 'run', 'openUrl', 'executeApp', 'setMainHandle', 'sleep', 'trayIconMenuQuit',
        'getExistingDirectory', 'getOpenFileName', 'getSaveFileName', 'printPreview', 'closeAll'];
    var notOnThisPage = ['close', 'setUrl', 'load', 'reload', 'stop', 'setHtml', 'disableJavascript',
        'hide', 'setVisible', 'setHidden', 'remove', 'clearMemory', 'setupJsAPIObject', 'eval'];

    // ---- signals: a throwing handler on each, and one that calls back into the sender. The bridge
    // lists a signal by its signature, like a method; its member by name has connect().
    var signalCount = 0;
    pool.forEach(function (entry) {
        for (var key in entry.object) {
            var name = key.split('(')[0];
            var member;
            try { member = entry.object[name]; } catch (e) { continue; }
            if (!member || typeof member.connect !== 'function')
                continue;
            try {
                if (throwingHandlers)
                    member.connect(function () { throw new Error('handler of ' + name); });
                member.connect(function () {
                    for (var i = 0; i < arguments.length; ++i) {
                        var a = arguments[i];
                        if (a && typeof a === 'object' && typeof a.exit === 'function')
                            a.exit(true);
                        else if (a && typeof a === 'object' && typeof a.isVisible === 'function')
                            a.isVisible();
                    }
                });
                ++signalCount;
            } catch (e) {}
        }
    });

    // ---- the calls
    var methods = [];
    pool.forEach(function (entry) {
        var keys = [];
        for (var key in entry.object)
            keys.push(key);
        keys.forEach(function (key) {
            var open = key.indexOf('(');
            if (open < 0)
                return;
            var name = key.slice(0, open);
            if (never.indexOf(name) >= 0)
                return;
            if (entry.name === 'CorvanixMe' && notOnThisPage.indexOf(name) >= 0)
                return;
            var inner = key.slice(open + 1, -1);
            var arity = inner ? inner.split(',').length : 0;
            methods.push({ entry: entry, key: key, name: name, arity: arity });
        });
    });
    var names = {};
    methods.forEach(function (m) { names[m.entry.name + '.' + m.name] = true; });
    log('COVERAGE objects=' + pool.length + ' methods=' + methods.length + ' names=' +
        Object.keys(names).length + ' signals=' + signalCount + ' argument-sets=' + (values.length + 2));

    // Argument set 0: none; 1: too many; then each value in every parameter.
    var sets = values.length + 2;
    var total = sets * methods.length;
    log('TOTAL ' + total);
    var index = start;
    function argumentsFor(set, arity) {
        if (set === 0)
            return { text: 'none', list: [] };
        if (set === 1) {
            var many = [];
            for (var i = 0; i < arity + 3; ++i)
                many.push(i);
            return { text: 'too many', list: many };
        }
        var value = values[set - 2];
        var list = [];
        for (var k = 0; k < Math.max(arity, 1); ++k)
            list.push(value[1]);
        return { text: value[0], list: list };
    }
    function step() {
        var began = Date.now();
        while (index < total && Date.now() - began < 200) {
            var set = Math.floor(index / methods.length);
            var m = methods[index % methods.length];
            var args = argumentsFor(set, m.arity);
            log(index + ' ' + m.entry.name + '["' + m.key + '"](' + args.text + ')');
            try {
                var fn = m.entry.object[m.key];
                if (typeof fn === 'function')
                    fn.apply(m.entry.object, args.list);
            } catch (e) {}
            ++index;
        }
        if (index < total) {
            setTimeout(step, 0);
            return;
        }
        log('DONE ' + total);
        C.appliction.quit();
    }
    // The page's timers run during the runtime's responsive waits: a call that waits long (a click
    // with a long pause between press and release) keeps this beat going, a hung program does not.
    setInterval(function () { log('ALIVE'); }, 1000);
    setTimeout(step, 0);
})();
