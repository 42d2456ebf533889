// Defines the application's native objects in a trusted document. Each call is a synchronous
// request to the bridge's scheme, answered on the GUI thread; signals arrive through
// __cvxDispatch, run by the window once a native signal fires.
(function (secret, roots, trusted) {
    'use strict';
    var origin = location.protocol === 'file:' ? 'file://' : location.origin;
    if (location.protocol === 'qrc:')
        origin = 'qrc:';
    if (trusted.indexOf(origin) < 0)
        return;
    var made = {};
    var handlers = {};

    function toNative(value) {
        if (value && typeof value === 'object') {
            if (value.__cvxId !== undefined)
                return {$obj: value.__cvxId};
            if (Array.isArray(value))
                return value.map(toNative);
        }
        return value === undefined ? null : value;
    }

    function fromNative(value) {
        if (value && typeof value === 'object') {
            if (value.$obj !== undefined)
                return objectOf(value);
            if (Array.isArray(value))
                return value.map(fromNative);
        }
        return value;
    }

    function call(id, member, args) {
        var request = new XMLHttpRequest();
        var list = Array.prototype.map.call(args, toNative);
        request.open('GET', 'cvx-bridge:' + secret + '?o=' + id + '&m=' + encodeURIComponent(member)
            + '&a=' + encodeURIComponent(JSON.stringify(list)), false);
        request.send();
        var reply = JSON.parse(request.responseText || '{}');
        if (reply.e !== undefined) {
            console.error('Corvanix bridge: ' + reply.e);
            return null;
        }
        return fromNative(reply.r);
    }

    function objectOf(d) {
        if (made[d.$obj])
            return made[d.$obj];
        var object = {};
        Object.defineProperty(object, '__cvxId', {value: d.$obj});
        d.m.forEach(function (name) {
            object[name] = function () { return call(d.$obj, name, arguments); };
        });
        d.p.forEach(function (name) {
            Object.defineProperty(object, name, {
                enumerable: true,
                get: function () { return call(d.$obj, '#get', [name]); },
                set: function (value) { call(d.$obj, '#set', [name, value]); }
            });
        });
        d.s.forEach(function (name) {
            var key = d.$obj + '.' + name;
            object[name] = {
                connect: function (handler) {
                    if (!handlers[key]) {
                        handlers[key] = [];
                        call(d.$obj, '#connect', [name]);
                    }
                    handlers[key].push(handler);
                },
                disconnect: function (handler) {
                    var list = handlers[key] || [];
                    var at = list.indexOf(handler);
                    if (at >= 0)
                        list.splice(at, 1);
                }
            };
        });
        made[d.$obj] = object;
        return object;
    }

    Object.defineProperty(window, '__cvxDispatch', {
        value: function (id, name, args) {
            var values = args.map(fromNative);
            (handlers[id + '.' + name] || []).slice().forEach(function (handler) {
                try {
                    handler.apply(null, values);
                } catch (error) {
                    console.error(error && error.stack ? error.stack : String(error));
                }
            });
        }
    });
    roots.forEach(function (root) { window[root.name] = objectOf(root.d); });
})('%SECRET%', %ROOTS%, %TRUSTED%);
