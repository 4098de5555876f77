// The live property sheet: builds the tree from the server's JSON, a node's children when it is
// first opened, sends edits, and follows the set's events. Every text from the database is
// inserted with textContent, never as markup.
(function () {
  'use strict';

  var OPEN_ALL_LIMIT = 1000;   // a set with at most this many properties opens fully at first
  var LOG_LIMIT = 500;         // events kept in the page's log

  var sheet = document.getElementById('sheet');
  var statusLine = document.getElementById('status');
  var eventLog = document.getElementById('event-log');
  // Maps keyed by the database's ids have no prototype, so that an id such as "__proto__"
  // is an id like any other.
  function idMap() { return Object.create(null); }
  var elements = idMap();      // id -> the element of a property, node or group
  var loaded = idMap();        // id of a node or group whose children are built -> true
  var findings = idMap();      // id -> [finding]
  var info = null;

  // The token travels in the cookie from the first visit on: the address bar need not show it.
  if (window.location.search.indexOf('token=') >= 0 && window.history.replaceState) {
    window.history.replaceState(null, '', window.location.pathname);
  }

  function el(tag, className, text) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined && text !== null) e.textContent = String(text);
    return e;
  }

  function say(text) { statusLine.textContent = text; }

  function request(method, path, body, raw) {
    var options = { method: method, credentials: 'same-origin', headers: {} };
    if (body !== undefined) {
      if (raw) {
        options.body = body;
        options.headers['Content-Type'] = 'application/xml';
      } else {
        options.body = JSON.stringify(body);
        options.headers['Content-Type'] = 'application/json';
      }
    }
    return fetch(path, options).then(function (response) {
      return response.text().then(function (text) {
        var data = null;
        try { data = JSON.parse(text); } catch (e) { data = { error: text }; }
        return { ok: response.ok, status: response.status, data: data || {} };
      });
    });
  }

  function shown(value) { return String(value); }

  var VALUE_KINDS = { Boolean: 1, Numeric: 1, String: 1, ChoiceList: 1, StringList: 1 };

  // ---- Properties ----

  function setFlags(e, p) {
    e.classList.toggle('disabled', !!p.disabled);
    e.classList.toggle('hidden', !!p.hidden);
    e.classList.toggle('readonly', !!p.readOnly);
    e.classList.toggle('explicit', !!p.explicit);
  }

  function makeControl(p, controlId) {
    var c;
    switch (p.kind) {
      case 'Boolean':
        c = el('input', 'control');
        c.type = 'checkbox';
        c.addEventListener('change', function () { send(p.id, c.checked); });
        break;
      case 'Numeric':
        c = el('input', 'control');
        c.type = 'number';
        c.step = '1';
        if (p.lower !== undefined) { c.min = String(p.lower); c.max = String(p.upper); }
        c.addEventListener('change', function () {
          var text = c.value.trim();
          if (!/^-?\d+$/.test(text)) {
            refusal(p.id, 'a whole number, please');
            return;
          }
          send(p.id, parseInt(text, 10));
        });
        break;
      case 'ChoiceList':
      case 'StringList':
        c = el('select', 'control');
        (p.choices || []).forEach(function (choice) {
          var o = el('option', null, choice);
          o.value = choice;
          c.appendChild(o);
        });
        c.addEventListener('change', function () { send(p.id, c.value); });
        break;
      case 'String':
        c = el('input', 'control');
        c.type = 'text';
        c.spellcheck = false;
        c.addEventListener('change', function () { send(p.id, c.value); });
        break;
      case 'Text':
        c = el('p', 'control note', p.name);
        break;
      case 'Button':
        c = el('button', 'control', p.action || p.name);
        c.type = 'button';
        c.addEventListener('click', function () {
          say('"' + p.name + '" asks the host for the action ' + (p.action || '(none)') +
              '; this sheet runs no host actions');
        });
        break;
      default:
        c = el('span', 'control', '');
    }
    c.id = controlId;
    return c;
  }

  function fillControl(e, p) {
    var c = e.querySelector('.control');
    if (!c) return;
    var locked = !!(p.disabled || p.readOnly);
    if (p.kind === 'Boolean') {
      c.checked = !!p.value;
    } else if (p.kind === 'ChoiceList' || p.kind === 'StringList') {
      var found = false;
      for (var i = 0; i < c.options.length; i++) {
        if (c.options[i].value === p.value) found = true;
      }
      if (!found) {
        var extra = el('option', null, p.value);
        extra.value = p.value;
        c.appendChild(extra);
      }
      c.value = p.value;
    } else if (p.kind === 'Numeric' || p.kind === 'String') {
      c.value = String(p.value);
    }
    if (p.kind !== 'Text') c.disabled = locked;
    if (p.kind === 'Button') c.disabled = !!p.disabled;
  }

  function fillDefault(e, p) {
    var d = e.querySelector('.default');
    if (p.explicit && p.default !== undefined) {
      if (!d) {
        d = el('span', 'default');
        e.querySelector('.prop-extra').insertBefore(d, e.querySelector('.prop-extra').firstChild);
      }
      d.textContent = 'default: ' + shown(p.default);
    } else if (d) {
      d.remove();
    }
  }

  function fillWhy(e, p) {
    var w = e.querySelector('.why');
    if (p.disabled && !w) {
      w = el('button', 'why', 'Why?');
      w.type = 'button';
      w.title = 'Why is this disabled?';
      w.addEventListener('click', function () { why(p.id, e); });
      e.querySelector('.prop-tools').appendChild(w);
    } else if (!p.disabled && w) {
      w.remove();
      var t = e.querySelector('.why-text');
      if (t) t.textContent = '';
    }
  }

  function updateProp(e, p) {
    setFlags(e, p);
    if (e.classList.contains('prop')) {
      fillControl(e, p);
      fillDefault(e, p);
      fillWhy(e, p);
    } else {
      var title = e.querySelector('.node-title');
      if (title) title.classList.toggle('disabled', !!p.disabled);
    }
  }

  function addFindings(e, id) {
    Array.prototype.forEach.call(e.querySelectorAll(':scope > .finding'), function (old) { old.remove(); });
    (findings[id] || []).forEach(function (f) {
      var line = el('div', 'finding ' + f.severity);
      line.appendChild(el('span', 'finding-code', f.severity + ' ' + f.code));
      line.appendChild(document.createTextNode(' ' + f.message + ' '));
      line.appendChild(el('span', 'place', f.at));
      e.insertBefore(line, e.querySelector(':scope > .children'));
    });
  }

  function makeProp(p) {
    var e = el('div', 'prop');
    e.dataset.id = p.id;
    e.dataset.kind = p.kind;
    var controlId = 'p-' + p.id;
    var name = el(p.kind === 'Text' || p.kind === 'Button' ? 'span' : 'label', 'prop-name', p.name);
    if (name.tagName === 'LABEL') name.htmlFor = controlId;
    name.title = p.id;
    var row = el('div', 'prop-row');
    row.appendChild(name);
    var right = el('div', 'prop-value');
    right.appendChild(makeControl(p, controlId));
    var tools = el('span', 'prop-tools');
    if (VALUE_KINDS[p.kind]) {
      var reset = el('button', 'reset', 'Reset');
      reset.type = 'button';
      reset.title = 'Back to the default';
      reset.addEventListener('click', function () { resetValue(p.id); });
      tools.appendChild(reset);
    }
    right.appendChild(tools);
    row.appendChild(right);
    e.appendChild(row);
    var extra = el('div', 'prop-extra');
    var refused = el('span', 'refusal');
    refused.setAttribute('role', 'alert');
    extra.appendChild(refused);
    extra.appendChild(el('pre', 'why-text'));
    e.appendChild(extra);
    addFindings(e, p.id);
    elements[p.id] = e;
    updateProp(e, p);
    return e;
  }

  // ---- Nodes and groups ----

  function makeNode(p) {
    var e = el('div', p.kind === 'group' ? 'node group' : 'node');
    e.dataset.id = p.id;
    e.dataset.kind = p.kind;
    var title = el('button', 'node-title', p.name);
    title.type = 'button';
    title.setAttribute('aria-expanded', 'false');
    title.title = p.id;
    var children = el('div', 'children');
    children.hidden = true;
    title.addEventListener('click', function () { toggle(p.id); });
    e.appendChild(title);
    addFindings(e, p.id);
    e.appendChild(children);
    elements[p.id] = e;
    updateProp(e, p);
    return e;
  }

  function makeEntry(p) {
    return p.kind === 'node' || p.kind === 'group' ? makeNode(p) : makeProp(p);
  }

  function fetchChildren(id) {
    return request('GET', 'api/children?id=' + encodeURIComponent(id)).then(function (r) {
      if (!r.ok) throw new Error(r.data.error || ('HTTP ' + r.status));
      return r.data.children;
    });
  }

  function childrenBox(id) {
    if (id === '') return sheet;
    var e = elements[id];
    return e ? e.querySelector(':scope > .children') : null;
  }

  // Builds the children of id once; later calls only wait for that.
  var building = idMap();
  function build(id) {
    if (loaded[id]) return Promise.resolve();
    if (building[id]) return building[id];
    building[id] = fetchChildren(id).then(function (list) {
      var box = childrenBox(id);
      if (!box) return;
      box.textContent = '';
      list.forEach(function (p) { box.appendChild(makeEntry(p)); });
      if (list.length === 0 && id !== '') box.appendChild(el('p', 'empty', 'Nothing here for this target.'));
      loaded[id] = true;
    }).catch(function (error) {
      say('could not read ' + (id || 'the set') + ': ' + error.message);
    }).then(function () { delete building[id]; });
    return building[id];
  }

  function setOpen(id, open) {
    var e = elements[id];
    if (!e) return Promise.resolve();
    var title = e.querySelector(':scope > .node-title');
    var box = e.querySelector(':scope > .children');
    title.setAttribute('aria-expanded', open ? 'true' : 'false');
    e.classList.toggle('open', open);
    box.hidden = !open;
    return open ? build(id) : Promise.resolve();
  }

  function toggle(id) {
    var title = elements[id].querySelector(':scope > .node-title');
    return setOpen(id, title.getAttribute('aria-expanded') !== 'true');
  }

  // Opens the given nodes (or, with all, every node), level by level as they are built.
  function openNodes(wanted, all) {
    var work = [''];
    function step() {
      if (work.length === 0) return Promise.resolve();
      var batch = work;
      work = [];
      return Promise.all(batch.map(function (id) {
        return (id === '' ? build('') : setOpen(id, true)).then(function () {
          var box = childrenBox(id);
          if (!box) return;
          Array.prototype.forEach.call(box.querySelectorAll(':scope > .node'), function (n) {
            if (all || wanted[n.dataset.id]) work.push(n.dataset.id);
          });
        });
      })).then(step);
    }
    return step();
  }

  // The whole tree anew (after a rebuild or a load), with the nodes that were open open again.
  function rebuildTree() {
    var open = idMap();
    Array.prototype.forEach.call(sheet.querySelectorAll('.node-title[aria-expanded="true"]'), function (t) {
      open[t.parentNode.dataset.id] = true;
    });
    elements = idMap();
    loaded = idMap();
    sheet.textContent = '';
    return openNodes(open, false).then(loadFindings);
  }

  // The states of everything built under id (a node or group whose flag changed).
  function refreshUnder(id) {
    var ids = Object.keys(loaded).filter(function (n) {
      if (n === id) return true;
      var e = elements[n];
      var top = elements[id];
      return e && top && top.contains(e);
    });
    ids.forEach(function (n) {
      fetchChildren(n).then(function (list) {
        list.forEach(function (p) { if (elements[p.id]) updateProp(elements[p.id], p); });
      }).catch(function () {});
    });
  }

  // ---- Edits ----

  function refusal(id, text) {
    var e = elements[id];
    if (!e) return;
    var r = e.querySelector('.refusal');
    if (r) r.textContent = text || '';
  }

  function answered(id, r, done) {
    if (r.data.property && elements[id]) updateProp(elements[id], r.data.property);
    if (r.ok) {
      refusal(id, '');
      say(done);
    } else {
      var reason = r.data.refusal || r.data.error || ('HTTP ' + r.status);
      refusal(id, reason);
      say(id + ' refused: ' + reason);
    }
  }

  function send(id, value) {
    request('POST', 'api/set', { id: id, value: value }).then(function (r) {
      answered(id, r, id + ' set to ' + shown(value));
    }).catch(function (error) { refusal(id, error.message); });
  }

  function resetValue(id) {
    request('POST', 'api/reset', { id: id }).then(function (r) {
      answered(id, r, id + ' reset to its default');
    }).catch(function (error) { refusal(id, error.message); });
  }

  function why(id, e) {
    request('GET', 'api/why?id=' + encodeURIComponent(id)).then(function (r) {
      e.querySelector('.why-text').textContent = r.data.text || r.data.error || '';
    });
  }

  function simple(path, body, raw) {
    return request('POST', path, body, raw).then(function (r) {
      say(r.ok ? (r.data.status || 'done') : (r.data.error || ('HTTP ' + r.status)));
      return r;
    }).catch(function (error) { say(error.message); });
  }

  // ---- Findings, the set's line, events ----

  function loadFindings() {
    return request('GET', 'api/findings').then(function (r) {
      findings = idMap();
      var general = document.getElementById('set-findings');
      general.textContent = '';
      ((r.data && r.data.findings) || []).forEach(function (f) {
        (findings[f.id] = findings[f.id] || []).push(f);
      });
      addFindings(general, '');
      Object.keys(findings).forEach(function (id) {
        if (elements[id]) addFindings(elements[id], id);
      });
    }).catch(function () {});
  }

  function loadInfo() {
    return request('GET', 'api/info').then(function (r) {
      info = r.data;
      var target = document.getElementById('target');
      target.value = info.generic ? '--generic' : info.isa;
      document.getElementById('options').value = (info.requestOptions || []).join(' ');
      document.getElementById('title').textContent = 'Debug settings: ' + info.target;
      document.title = 'Debug settings: ' + info.target;
      document.getElementById('reload-banner').hidden = !info.databaseChanged;
      document.getElementById('save').disabled = !info.values;
      document.getElementById('load').disabled = !info.values;
      return info;
    });
  }

  var EVENT_NAMES = { value: 'value changed', disable: 'disable status changed', changed: 'property changed' };

  function logEvent(text) {
    var item = el('li', null);
    item.appendChild(el('span', 'time', new Date().toLocaleTimeString()));
    item.appendChild(document.createTextNode(' ' + text));
    eventLog.insertBefore(item, eventLog.firstChild);
    while (eventLog.childNodes.length > LOG_LIMIT) eventLog.removeChild(eventLog.lastChild);
  }

  function onEvent(message) {
    var ev;
    try { ev = JSON.parse(message.data); } catch (e) { return; }
    if (ev.type === 'rebuilt' || ev.type === 'missed') {
      logEvent(ev.type === 'rebuilt' ? 'the set was rebuilt' : 'events were missed; the sheet is read anew');
      loadInfo().then(rebuildTree);
      return;
    }
    if (ev.type === 'database-changed') {
      logEvent('the database changed on disk');
      document.getElementById('reload-banner').hidden = false;
      return;
    }
    var p = ev.property;
    var state = '';
    if (p && ev.type === 'disable') state = p.disabled ? ' -> disabled' : ' -> enabled';
    if (p && ev.type === 'value' && p.value !== undefined) state = ' -> ' + shown(p.value);
    logEvent((EVENT_NAMES[ev.type] || ev.type) + ' ' + ev.id + state);
    var e = elements[ev.id];
    if (p && e) {
      updateProp(e, p);
      if (ev.type === 'disable' && e.classList.contains('node')) refreshUnder(ev.id);
    }
  }

  function follow() {
    if (!window.EventSource) return;
    var source = new EventSource('api/events');
    source.onmessage = onEvent;
    source.onerror = function () { say('the connection to varelle serve is interrupted; retrying'); };
    source.onopen = function () { if (/interrupted/.test(statusLine.textContent)) say('connected'); };
  }

  // ---- The toolbar ----

  document.getElementById('show-hidden').addEventListener('change', function (ev) {
    sheet.classList.toggle('show-hidden', ev.target.checked);
  });
  document.getElementById('save').addEventListener('click', function () { simple('api/save', {}); });
  document.getElementById('load').addEventListener('click', function () {
    simple('api/load', {}).then(rebuildTree);
  });
  document.getElementById('upload').addEventListener('change', function (ev) {
    var file = ev.target.files && ev.target.files[0];
    if (!file) return;
    file.text().then(function (text) {
      return simple('api/upload', text, true);
    }).then(function () {
      ev.target.value = '';
      return rebuildTree();
    });
  });
  document.getElementById('event-log-toggle').addEventListener('click', function (ev) {
    var panel = document.getElementById('event-log-panel');
    panel.hidden = !panel.hidden;
    ev.currentTarget.setAttribute('aria-expanded', panel.hidden ? 'false' : 'true');
  });
  document.getElementById('target-form').addEventListener('submit', function (ev) {
    ev.preventDefault();
    simple('api/rebuild', {
      target: document.getElementById('target').value.trim(),
      options: document.getElementById('options').value
    });
  });
  document.getElementById('reload').addEventListener('click', function () {
    simple('api/reload', {}).then(function (r) {
      if (r && r.ok) document.getElementById('reload-banner').hidden = true;
    });
  });

  loadInfo().then(function () {
    follow();
    return openNodes(idMap(), info.valueCount <= OPEN_ALL_LIMIT);
  }).then(function () {
    sheet.setAttribute('aria-busy', 'false');
    if (!statusLine.textContent) say('ready: ' + info.valueCount + ' properties for ' + info.target);
    return loadFindings();
  }).catch(function (error) { say('could not read the set: ' + error.message); });
})();
