// Our script in the page. It runs in its own world (the book's scripts never run), finds
// the model's nodes by their uids, paints highlights through the CSS Custom Highlight
// API, measures, and pushes geometry, clicks and hidden elements over the web channel.
(function () {
  if (window.__tg) return;
  const tg = window.__tg = {};
  const XHTML = 'http://www.w3.org/1999/xhtml';
  // Which load of the view this page is; the view drops what an older page reports late.
  tg.generation = Number(new URLSearchParams(location.search).get('g') || 0);

  const start = window.__tgStart;
  // The element with the uid, putting in place first the part of a long page that holds
  // it, if the view named one. Reading asks for the same few elements phrase after phrase,
  // and a search runs through the whole of a long page: an element found once is kept, and
  // looked for again only once it has left the page.
  const elementsFound = new Map();
  function elementOf(uid, part) {
    if (start && part >= 0 && start.standIns[part]) start.place(part);
    const key = String(uid);
    const known = elementsFound.get(key);
    if (known && known.isConnected && known.getAttribute('data-tg-node') === key) return known;
    const e = document.querySelector('[data-tg-node="' + key + '"]');
    if (e) elementsFound.set(key, e); else elementsFound.delete(key);
    return e;
  }
  // A part of a long page not yet in place stands in for as many of its parent's children
  // as its data-tg-count says. The index among an element's children of the view child
  // `index` as the model counts them, putting in place the part that holds it.
  const viewChildren = n => start && start.partOf(n) >= 0 ? Number(n.getAttribute('data-tg-count')) : 1;
  function childIndex(e, index) {
    for (;;) {
      let counted = 0, k = 0, n = e.firstChild;
      for (; n && index >= counted + viewChildren(n); n = n.nextSibling, ++k) counted += viewChildren(n);
      const part = start ? start.partOf(n) : -1;
      if (part < 0 || !start.place(part)) return n ? k : k + (index - counted);
    }
  }
  // The other way: which view child of its parent a node is.
  function viewIndexOf(owner, node) {
    let counted = 0;
    for (let n = owner.firstChild; n && n !== node; n = n.nextSibling) counted += viewChildren(n);
    return counted;
  }
  // Blocks around what is measured get their layout, the view staying where it is.
  // Once they have it (every phrase played after the first in a block), nothing changes
  // and the view is not measured: on a long page each measure lays the page out.
  const near = node => { if (start && start.near(node, true).length) start.keepingView(() => start.near(node)); };
  // What the view shows is laid out before anything there is looked for, what lies at
  // height y staying where it is.
  const revealView = y => { if (start) start.revealView(y, true); };
  function point(p) {
    const e = elementOf(p[0], p[3]);
    if (!e) return null;
    const at = start && start.partsLeft ? childIndex(e, p[1]) : p[1];
    if (p[2] < 0) return { node: e, offset: Math.min(at, e.childNodes.length) };
    const n = e.childNodes[at];
    if (!n || n.nodeType !== Node.TEXT_NODE) return null;
    return { node: n, offset: Math.min(p[2], n.length) };
  }
  function range(a, b) {
    const s = point(a), e = point(b);
    if (!s || !e) return null;
    near(s.node);
    near(e.node);
    const r = document.createRange();
    r.setStart(s.node, s.offset);
    r.setEnd(e.node, e.offset);
    return r;
  }
  // Engines before the standard CSS zoom give the rectangles of a zoomed body unzoomed,
  // while scroll positions and client sizes are zoomed: scale them into one unit.
  function cssZoom() {
    if ('currentCSSZoom' in Element.prototype || !document.body) return 1;
    return parseFloat(getComputedStyle(document.body).zoom) || 1;
  }
  function box(r) { const z = cssZoom(); return [r.left * z, r.top * z, r.right * z, r.bottom * z]; }
  function geometry(r) {
    const rects = Array.from(r.getClientRects()).filter(x => x.width > 0 || x.height > 0);
    const b = r.getBoundingClientRect();
    if (!rects.length) return [box(b), box(b), box(b)];
    return [box(b), box(rects[0]), box(rects[rects.length - 1])];
  }
  // The text of a part the view will ask about next, handed over with the question.
  tg.give = (k, text) => {
    if (start && start.standIns[k] && typeof start.parts[k] !== 'string') start.parts[k] = text;
    return true;
  };
  tg.rangeGeometry = (a, b) => { const r = range(a, b); return r ? geometry(r) : null; };
  tg.rangeGeometries = (pairs) => pairs.map(p => tg.rangeGeometry(p[0], p[1]));

  function styleElement(id) {
    let s = document.getElementById(id);
    if (!s) {
      s = document.createElementNS(XHTML, 'style');
      s.id = id;
      (document.head || document.documentElement).appendChild(s);
    }
    return s;
  }
  const paints = start ? start.paints : {};
  function writeHighlightStyle() {
    if (start) return start.writePaints();
    let css = '';
    for (const name in paints) css += '::highlight(' + name + ') {' + paints[name] + '}\n';
    styleElement('tg-highlight-style').textContent = css;
  }
  tg.highlight = function (name, priority, a, b, paint) {
    const r = range(a, b);
    if (!r) { CSS.highlights.delete(name); return null; }
    const h = new Highlight(r);
    h.priority = priority;
    CSS.highlights.set(name, h);
    if (paints[name] !== paint) { paints[name] = paint; writeHighlightStyle(); }
    // The page's metrics come with the answer: the view needs them to scroll the
    // highlight into sight, and asking again would wait for the repaint.
    const g = geometry(r);
    g.push(tg.metrics());
    return g;
  };
  // Deleting a highlight that is not there would still cost the page a repaint.
  tg.unhighlight = name => { if (CSS.highlights.has(name)) CSS.highlights.delete(name); return true; };
  // A page style can change what fits in the view (a CSS zoom): its blocks are laid out.
  tg.pageStyle = css => { styleElement('tg-page-style').textContent = css; revealView(); return true; };

  tg.metrics = function () {
    const html = document.documentElement, body = document.body;
    const scroller = document.scrollingElement || html;
    return {
      scrollTop: scroller.scrollTop, scrollLeft: scroller.scrollLeft,
      clientHeight: html.clientHeight || (body ? body.clientHeight : 0),
      clientWidth: html.clientWidth || (body ? body.clientWidth : 0),
      bodyHeight: body ? body.scrollHeight : 0,
      rtl: body ? getComputedStyle(body).direction === 'rtl' : false,
      generation: tg.generation
    };
  };
  tg.elementMetrics = function (uid, part) {
    const e = elementOf(uid, part);
    if (!e) return null;
    near(e);
    const parent = e.offsetParent;
    return [e.offsetTop, e.offsetLeft, e.offsetWidth, e.offsetHeight, e.clientTop, e.clientLeft,
            e.clientWidth, e.clientHeight, e.scrollTop, e.scrollLeft, parent ? parent.offsetTop : 0];
  };
  tg.elementsAt = function (flat) {
    revealView(flat.length > 1 ? flat[1] : undefined);
    const found = [];
    for (let k = 0; k + 1 < flat.length; k += 2) {
      const e = document.elementFromPoint(flat[k], flat[k + 1]);
      const owner = e ? e.closest('[data-tg-node]') : null;
      found.push(owner ? owner.getAttribute('data-tg-node') : '0');
    }
    return found;
  };
  // The declarations we lay over an element are kept apart, so that taking them away
  // restores the element's own inline style exactly.
  tg.elementStyle = function (uid, css, part) {
    const e = elementOf(uid, part);
    if (!e) return false;
    if (!e.hasAttribute('data-tg-style')) e.setAttribute('data-tg-style', e.getAttribute('style') || '');
    const own = e.getAttribute('data-tg-style');
    if (css) e.setAttribute('style', own + ';' + css);
    else {
      if (own) e.setAttribute('style', own); else e.removeAttribute('style');
      e.removeAttribute('data-tg-style');
    }
    return true;
  };
  tg.scrollTo = (top, left) => { window.scrollTo(left, top); return tg.metrics(); };
  tg.scrollBy = (dx, dy) => { window.scrollBy(dx, dy); return tg.metrics(); };

  // What the book's style sheets hide, so that nothing hidden is spoken. Asking every
  // element's style costs seconds on a long page, so only the elements that a rule
  // setting display: none (or the browser's own such rules, or an inline style) can
  // match are asked; a style sheet that cannot be read makes every element a candidate.
  const hiddenByDefault = '[hidden], script, style, template, noscript, datalist, param, area, rp, ' +
                          'input[type=hidden], [style*="display"]';
  function hidingSelectors() {
    const found = [hiddenByDefault];
    function collect(rules) {
      for (const rule of rules) {
        if (rule.style && rule.selectorText && /none/.test(rule.style.display)) found.push(rule.selectorText);
        else if (rule.cssRules) collect(rule.cssRules);
      }
    }
    const sheets = Array.from(document.styleSheets).concat(document.adoptedStyleSheets);
    for (const sheet of sheets) {
      try { collect(sheet.cssRules); } catch (e) { return '[data-tg-node]'; }
    }
    return found.join(', ');
  }
  // Among the roots given (the document, or the nodes of a part just put in place).
  function hiddenElements(roots) {
    const found = [];
    const candidates = [];
    const among = selector => {
      for (const root of roots) {
        if (root.nodeType === Node.ELEMENT_NODE && root.matches(selector)) candidates.push(root);
        if (root.querySelectorAll) candidates.push(...root.querySelectorAll(selector));
      }
    };
    try { among(':where(body) :where(' + hidingSelectors() + ')'); }
    catch (e) { candidates.length = 0; among('body [data-tg-node]'); }
    for (const e of candidates) {
      if (!e.hasAttribute('data-tg-node')) continue;
      if (e.parentElement && e.parentElement.closest('[data-tg-hidden]')) continue;
      if (getComputedStyle(e).display === 'none') { e.setAttribute('data-tg-hidden', ''); found.push(e.getAttribute('data-tg-node')); }
    }
    return found;
  }

  // The nearest caret place to a point, as [element uid, child, offset] the way the view
  // counts children (offset -1: before that child).
  tg.positionAt = function (x, y) {
    revealView(y);
    const r = document.caretRangeFromPoint(x, y);
    if (!r) return null;
    let node = r.startContainer, offset = r.startOffset;
    if (node.nodeType === Node.TEXT_NODE) {
      const owner = node.parentElement;
      if (!owner || !owner.hasAttribute('data-tg-node')) return null;
      return [owner.getAttribute('data-tg-node'), viewIndexOf(owner, node), offset];
    }
    if (node.nodeType !== Node.ELEMENT_NODE || !node.hasAttribute('data-tg-node')) return null;
    return [node.getAttribute('data-tg-node'), viewIndexOf(node, node.childNodes[offset] || null), -1];
  };

  // The view marks when it starts asking the page things, and says when it has done: no
  // part is put in meanwhile.
  tg.ask = () => { if (start) start.asked = performance.now(); };
  tg.settled = () => { if (start) start.asked = 0; return true; };

  function push(kind) { if (tg.bridge) tg.bridge.pushed(kind, tg.metrics()); }

  // What the owner allows the mouse; the default actions are cancelled here, in the page,
  // because the answer cannot wait for a round trip.
  const policy = { selectionBlocked: true, dragAllowed: false, wheelScrolling: false };
  tg.inputPolicy = function (p) { Object.assign(policy, p); return true; };
  // Puts the rest of a long page in place while the page is idle (see the start script).
  tg.fillParts = function () { if (start) start.fillParts(); return true; };
  function pointer(kind, ev, extra) {
    if (!tg.bridge) return;
    const target = ev && ev.target && ev.target.nodeType === Node.ELEMENT_NODE ? ev.target
                 : ev && ev.target ? ev.target.parentElement : null;
    const owner = target ? target.closest('[data-tg-node]') : null;
    const info = { kind: kind, target: owner ? owner.getAttribute('data-tg-node') : '0',
                   x: ev && 'clientX' in ev ? ev.clientX : 0, y: ev && 'clientY' in ev ? ev.clientY : 0,
                   offsetX: ev && 'offsetX' in ev ? ev.offsetX : 0, offsetY: ev && 'offsetY' in ev ? ev.offsetY : 0,
                   button: ev && 'button' in ev ? ev.button : 0, wheelDelta: 0 };
    tg.bridge.pointer(tg.generation, Object.assign(info, extra || {}));
  }
  document.addEventListener('mousedown', ev => { ev.preventDefault(); pointer('down', ev); }, true);
  document.addEventListener('mouseup', ev => { ev.preventDefault(); pointer('up', ev); }, true);
  document.addEventListener('dblclick', ev => { ev.preventDefault(); pointer('dblclick', ev); }, true);
  let lastMove = null;
  document.addEventListener('mousemove', ev => {
    if (lastMove) { lastMove = ev; return; }
    lastMove = ev;
    requestAnimationFrame(() => { const e = lastMove; lastMove = null; pointer('move', e); });
  }, true);
  document.addEventListener('selectstart', ev => {
    if (policy.selectionBlocked) ev.preventDefault(); else pointer('selectstart', ev);
  }, true);
  document.addEventListener('selectionchange', () => pointer('selectionchange', null));
  document.addEventListener('dragstart', ev => { if (!policy.dragAllowed) ev.preventDefault(); }, true);
  window.addEventListener('wheel', ev => {
    if (!policy.wheelScrolling) return;
    ev.preventDefault();
    pointer('wheel', ev, { wheelDelta: ev.wheelDelta || Math.round(-ev.deltaY * 1.2) });
  }, { capture: true, passive: false });
  document.addEventListener('click', function (ev) {
    ev.preventDefault();
    const info = { href: '', linkText: '', className: '', smilRef: '', id: '' };
    let linkFound = false, smilFound = false;
    for (let e = ev.target; e && e.nodeType === Node.ELEMENT_NODE; e = e.parentElement) {
      const tag = e.localName.toLowerCase();
      if (!linkFound && (tag === 'a' || tag === 'area') && e.hasAttribute('href')) {
        linkFound = true;
        info.href = e.getAttribute('href');
        info.linkText = e.textContent;
        info.className = e.getAttribute('class') || '';
      }
      if (!smilFound && e.hasAttribute('smilRef')) { smilFound = true; info.smilRef = e.getAttribute('smilRef'); }
      if (!info.id && e.id) info.id = e.id;
    }
    if (tg.bridge) tg.bridge.clicked(tg.generation, info);
  }, true);
  document.addEventListener('contextmenu', ev => { ev.preventDefault(); pointer('contextmenu', ev); }, true);
  let scrollQueued = false;
  window.addEventListener('scroll', () => {
    if (scrollQueued) return;
    scrollQueued = true;
    requestAnimationFrame(() => { scrollQueued = false; push('scroll'); });
  });
  window.addEventListener('resize', () => push('resize'));
  new QWebChannel(qt.webChannelTransport, function (channel) {
    tg.bridge = channel.objects.bridge;
    tg.bridge.hidden(tg.generation, hiddenElements([document]));
    // What the book's own style hides is found only among the elements in place.
    if (start && start.partsLeft && hidingSelectors() !== hiddenByDefault) start.fillParts();
    if (start) start.onPlaced = nodes => {
      const hid = hiddenElements(nodes);
      if (hid.length) tg.bridge.hidden(tg.generation, hid);
    };
    push('load');
  });
})();
