// Runs as the page's document is created, before any of it is parsed. A long page costs
// the engine far more to lay out than to parse: laid out as it streams in, a 5 MB page
// took seconds. So the page stays undisplayed until it is parsed, and the blocks of the
// body are not laid out until they come near the view or a measurement needs them, on
// long pages only. We reveal them ourselves rather than let the engine watch each block
// for coming into view (content-visibility: auto): that watch cost every frame of a 5 MB
// page about a tenth of a second. The book's own counters switch the skipping off: the
// containment it brings would scope them.
(function () {
  if (window.__tgStart || !document.adoptedStyleSheets) return;
  const start = window.__tgStart = { skipping: false };
  const blocks = 'p, h1, h2, h3, h4, h5, h6, blockquote, pre, figure, table, dl, address';
  // Only the outermost blocks, and none inside a list or a table, whose sizes depend on
  // their content.
  start.blocks = ':where(body) :where(' + blocks + '):not(:where(' + blocks + ', li, td, th, caption) *)';
  const hide = new CSSStyleSheet();
  hide.replaceSync(':root { display: none !important; }');
  const skip = start.skip = new CSSStyleSheet();
  skip.replaceSync(':root { overflow-anchor: none; }\n' +
                   start.blocks + ' { content-visibility: hidden; contain-intrinsic-size: 1px 1.5em; }\n' +
                   '[data-tg-near] { content-visibility: visible !important; }');
  // The highlights' paint the view used last, in place before anything is laid out:
  // changing the highlight rules of a laid-out long page restyles all of it.
  start.paints = Object.assign({}, window.__tgPaints);
  start.paint = new CSSStyleSheet();
  start.writePaints = function () {
    let css = '';
    for (const name in start.paints) css += '::highlight(' + name + ') {' + start.paints[name] + '}\n';
    start.paint.replaceSync(css);
  };
  start.writePaints();
  document.adoptedStyleSheets = document.adoptedStyleSheets.concat([start.paint, hide]);
  function countersUsed() {
    for (const sheet of document.styleSheets) {
      let rules;
      try { rules = sheet.cssRules; } catch (e) { continue; }
      for (const rule of rules) if (/counter-(increment|set|reset)/.test(rule.cssText)) return true;
    }
    return document.querySelector('[style*="counter-"]') !== null;
  }
  start.skipWhile = function (on) {
    const others = document.adoptedStyleSheets.filter(s => s !== skip);
    document.adoptedStyleSheets = on && start.skipping ? others.concat([skip]) : others;
  };
  function check() {
    if (start.skipping && countersUsed()) { start.skipping = false; start.skipWhile(false); }
  }
  // Blocks around a place get their layout back, and keep it: the place and a screenful
  // or two on either side then have their true sizes, so what is measured stays where it
  // was measured when the view scrolls there. Found by walking the tree from the place, a
  // few thousand elements at most: listing every block of a long page to search it cost
  // more than the measurement it serves.
  // With `onlyFind`, nothing is marked: the blocks that would be are returned, so that a
  // caller measures the view around a change only when there is one.
  // A block whose neighbours all have their layout is remembered, so that the phrases read
  // in it do not walk the tree again: in a mathematics book every block holds hundreds of
  // elements, and the walks were most of what the page did while it read. A part put in
  // brings new neighbours, so it forgets them all.
  let centres = new WeakSet();
  start.forgetCentres = () => { centres = new WeakSet(); };
  start.near = function (node, onlyFind) {
    if (!start.skipping || !node) return [];
    const e = node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement;
    const body = document.body;
    if (!e || !body || !body.contains(e)) return [];
    const centre = e === body ? null : e.closest(start.blocks);
    if (centre && centres.has(centre)) return [];
    let budget = 4000;
    const walker = document.createTreeWalker(body, NodeFilter.SHOW_ELEMENT, n =>
        --budget < 0 || n.matches(start.blocks) ? NodeFilter.FILTER_ACCEPT : NodeFilter.FILTER_SKIP);
    const found = [];
    const mark = b => { if (budget >= 0 && !b.hasAttribute('data-tg-near')) found.push(b); };
    if (e !== body && e.matches(start.blocks)) mark(e);
    // Text right in the body: the blocks around it, not those at the top.
    const from = e === body && node !== body ? node : e;
    for (const step of from === body ? ['nextNode'] : ['previousNode', 'nextNode']) {
      walker.currentNode = from;
      budget = 4000;
      for (let k = 0, b; k < 40 && budget >= 0 && (b = walker[step]()); ++k) mark(b);
    }
    if (!onlyFind) for (const b of found) b.setAttribute('data-tg-near', '');
    if (centre && (!onlyFind || !found.length)) centres.add(centre);
    return found;
  };
  // The block at a height of the view, found by position in the view's tree, halving at
  // each level. Never by the pointer's hit test: blocks without their layout are not hit
  // by it, and on a long page each hit test walks every block of the body (ten
  // milliseconds each on the 2,000-section book, several of them per phrase).
  const boxed = r => r.width > 0 || r.height > 0;
  function blockAt(y) {
    let parent = document.body;
    // Engines before the standard CSS zoom give the rectangles inside a zoomed body
    // unzoomed, while the view's heights are zoomed.
    if (!('currentCSSZoom' in Element.prototype)) y /= parseFloat(getComputedStyle(parent).zoom) || 1;
    for (let depth = 0; depth < 32; ++depth) {
      const kids = parent.children;
      if (!kids.length) return parent;
      let lo = 0, hi = kids.length - 1, found = null;
      while (lo <= hi && !found) {
        // An element without a box (a hidden one) tells nothing of where it lies: the
        // nearest one with a box in the range stands for it.
        let mid = (lo + hi) >> 1, r = kids[mid].getBoundingClientRect();
        for (let k = mid + 1; !boxed(r) && k <= hi; ++k) r = kids[mid = k].getBoundingClientRect();
        if (!boxed(r)) {
          mid = (lo + hi) >> 1;
          for (let k = mid - 1; !boxed(r) && k >= lo; --k) r = kids[mid = k].getBoundingClientRect();
          if (!boxed(r)) break;
        }
        if (r.bottom < y) lo = mid + 1; else if (r.top > y) hi = mid - 1; else found = kids[mid];
      }
      found = found || kids[Math.min(lo, kids.length - 1)];
      if (found.matches(start.blocks)) return found;
      parent = found;
    }
    return parent;
  }
  // The heights of the view that stand for what it shows: its top, middle and bottom.
  const viewPoints = () => [1, window.innerHeight / 2, window.innerHeight - 2];
  // Keeps what the view shows where it is while `change` gives what lies above it other
  // heights (blocks getting their layout, parts put in place). The engine's own anchoring
  // is off while blocks are skipped: it took each of these moves for another's.
  function keepingView(change) {
    if (!start.skipping || !document.body) return change();
    const points = anchorAt === null ? viewPoints() : [anchorAt].concat(viewPoints());
    let anchor = null;
    for (let k = 0; k < points.length && !anchor; ++k) {
      const b = blockAt(points[k]);
      if (b !== document.body && start.partOf(b) < 0) anchor = b;
    }
    const top = anchor ? anchor.getBoundingClientRect().top : 0;
    const result = change();
    if (anchor && anchor.isConnected) {
      const moved = anchor.getBoundingClientRect().top - top;
      if (Math.abs(moved) >= 0.5) window.scrollBy(0, moved);
    }
    return result;
  }
  start.keepingView = keepingView;
  // The height of the view whose content must stay put, when it is not its top.
  let anchorAt = null;
  function revealInView() {
    if (!start.skipping || !document.body) return;
    // All found before any is marked: each mark would make the next search lay out again.
    const found = viewPoints().map(blockAt);
    // Mostly they have it already (the view scrolled to a phrase, whose blocks were given
    // their layout to measure it): then nothing is laid out again.
    if (found.some(block => start.near(block, true).length))
      keepingView(() => { for (const block of found) start.near(block); });
  }
  // What the view shows: the blocks at its top, middle and bottom, and those around them.
  // Run from the scroll and resize events, before the frame that shows the new place is
  // laid out, so no empty screen is ever painted. Asked by the view (`asked`), parts
  // standing in where the view is are put in only once it has done asking: what it
  // measures must not move under it.
  start.revealView = function (y, asked) {
    if (!document.body) return;
    anchorAt = typeof y === 'number' ? y : null;
    try { revealAll(asked); } finally { anchorAt = null; }
  };
  function revealAll(asked) {
    // Parts of a long page still standing in where the view now is are put in place
    // first; what they hold then decides what is shown.
    for (let round = 0; round < 8 && start.partsLeft; ++round) {
      const standing = viewPoints().map(blockAt).filter(b => start.partOf(b) >= 0);
      let placed = false;
      for (const s of standing) {
        const k = start.partOf(s);
        if (asked) placeSoon(k);
        else placed = start.place(k) || placed;
      }
      if (!placed) break;
    }
    revealInView();
  }
  // A long page comes in parts (see how the view writes it): a stand-in block marks where
  // each later part belongs. A part replaces its stand-in when something in it is looked
  // for (the view hands its text with the question) or when the view reaches it (its text
  // fetched then, if it is not here yet), so that the engine never takes in a long page at
  // once. The rest are put in while the page is idle only when the view asks for the whole
  // page (`fillParts`): a screen reader reads the page's own tree, and a part may hold what
  // the book's style hides. Otherwise they stay out: every element in place costs the engine
  // memory and, at each change of the page, time.
  start.parts = [];
  start.standIns = [];
  start.partsLeft = 0;
  start.partOf = function (n) {
    if (!start.partsLeft || !n || n.nodeType !== Node.ELEMENT_NODE || !n.hasAttribute('data-tg-part')) return -1;
    const k = Number(n.getAttribute('data-tg-part'));
    return start.standIns[k] === n ? k : -1;
  };
  const partUrl = k => location.href.split('#')[0] + '&part=' + k;
  function takeStandIns() {
    if (!document.body) return;
    for (const s of document.body.querySelectorAll('div[data-tg-part]')) {
      const k = Number(s.getAttribute('data-tg-part'));
      if (!start.standIns[k]) { start.standIns[k] = s; ++start.partsLeft; }
    }
  }
  // Fetches the text of part k; `then` runs when it has come (or failed). Never a request
  // that waits: the view may itself be waiting for an answer of the page meanwhile, and
  // it serves the parts.
  const requested = [];
  function fetchPart(k, then) {
    if (requested[k]) return requested[k].push(then);
    requested[k] = [then];
    const request = new XMLHttpRequest();
    request.open('GET', partUrl(k));
    request.onloadend = () => {
      if (request.status === 200 && start.standIns[k] && typeof start.parts[k] !== 'string') start.parts[k] = request.responseText;
      for (const waiting of requested[k]) waiting();
      requested[k] = [];
    };
    request.send();
  }
  // The text of part k if it is here; if not it is fetched at once, and put in place
  // when it comes, the view staying where it is and showing what it holds.
  function partText(k) {
    if (typeof start.parts[k] === 'string') return start.parts[k];
    fetchPart(k, () => whenQuiet(() => placeAndShow(k)));
    return null;
  }
  // Puts part k in place of its stand-in; false when it is in place already or its text
  // is still on its way. The view stays where it is, unless the caller keeps it there
  // around several parts at once.
  start.place = function (k, viewKept) {
    const standIn = start.standIns[k];
    if (!standIn) return false;
    const text = partText(k);
    if (text === null) return false;
    start.parts[k] = null;
    start.standIns[k] = null;
    --start.partsLeft;
    const parsed = new DOMParser().parseFromString(text, 'application/xhtml+xml').documentElement;
    if (!parsed || parsed.localName !== 'tg-part') {
      console.error('A part of the page could not be read.');
      return false;
    }
    const placed = [];
    const fragment = document.createDocumentFragment();
    while (parsed.firstChild) {
      const n = document.adoptNode(parsed.firstChild);
      placed.push(n);
      fragment.appendChild(n);
    }
    if (viewKept) standIn.replaceWith(fragment);
    else keepingView(() => standIn.replaceWith(fragment));
    start.forgetCentres();
    if (start.onPlaced) start.onPlaced(placed);
    return true;
  };
  // The rest of the parts, in page order, put in while the page is idle: the texts of the
  // next few parts are always on their way while the ones already here are put in. Never
  // while the view is in the middle of asking the page things: a part put in above a
  // place it has just measured would move that place before the view scrolls to it.
  // (Timers do not run here: the page has no script of its own.)
  start.asked = 0;
  let nextFetch = 0;
  // A few texts are on their way at a time.
  function fetchNext() {
    while (nextFetch < start.standIns.length && (!start.standIns[nextFetch] || requested[nextFetch] || typeof start.parts[nextFetch] === 'string'))
      ++nextFetch;
    if (nextFetch < start.standIns.length) fetchPart(nextFetch++, () => { placeWhileIdle(); fetchNext(); });
  }
  const fetchAhead = () => { for (let k = 0; k < 4; ++k) fetchNext(); };
  start.fillParts = function () {
    if (start.filling || !start.partsLeft) return;
    start.filling = true;
    requestIdleCallback(fetchAhead);
  };
  // Puts part k in place, and what the view shows there in sight, once the view has done
  // asking and its text is here.
  const placeAndShow = k => { if (start.place(k)) revealInView(); };
  function placeSoon(k) {
    if (partText(k) !== null) whenQuiet(() => placeAndShow(k));
  }
  // Runs `then` now, or once the view has done asking the page things (or has not said
  // so for a while).
  const quiet = () => !start.asked || performance.now() - start.asked > 250;
  function whenQuiet(then) {
    if (quiet()) return then();
    requestIdleCallback(() => whenQuiet(then));
  }
  let placing = false;
  function placeWhileIdle() {
    if (placing) return;
    placing = true;
    requestIdleCallback(deadline => {
      placing = false;
      if (!quiet()) return placeWhileIdle();
      // As many as the idle time allows, laid out together: each layout of a long page
      // costs as much as the page is long. At least one each time: keeping the view in
      // place lays the page out first, and on a long page that alone can use up the idle
      // time, which left every part waiting and the page laid out again without end.
      let waiting = false, placed = false;
      if (!start.standIns.some((s, k) => s && typeof start.parts[k] === 'string')) return;
      keepingView(() => {
        for (let k = 0; k < start.standIns.length; ++k) {
          if (!start.standIns[k] || typeof start.parts[k] !== 'string') continue;
          if (!placed || deadline.timeRemaining() > 5) placed = start.place(k, true) || placed; else waiting = true;
        }
      });
      revealInView();
      if (waiting) placeWhileIdle();
    });
  }
  start.show = function () {
    takeStandIns();
    if (start.partsLeft || (document.documentElement && document.getElementsByTagName('*').length > 20000)) {
      start.skipping = true;
      start.skipWhile(true);
      check();
    }
    document.adoptedStyleSheets = document.adoptedStyleSheets.filter(s => s !== hide);
    // A page is shown from its top: the blocks there need no layout to be found.
    start.near(document.body);
  };
  document.addEventListener('DOMContentLoaded', start.show);
  window.addEventListener('scroll', () => start.revealView());
  window.addEventListener('resize', () => start.revealView());
  // Style sheets may still arrive after the document is parsed.
  window.addEventListener('load', check);
})();
