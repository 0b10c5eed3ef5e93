// The show console: the stage's lamps, the tracks on a timeline and, while
// rehearsing, the transport. Everything comes from the program's own API.
'use strict';

(function () {
  const token = new URLSearchParams(window.location.search).get('token');

  // ---------------------------------------------------------------- talking to the program

  function authorised(headers) {
    if (token) headers.Authorization = 'Bearer ' + token;
    return headers;
  }

  async function getJson(path) {
    const response = await fetch(path, { headers: authorised({}), cache: 'no-store' });
    if (!response.ok) throw new Error(path + ': ' + response.status);
    return response.json();
  }

  // POSTs a JSON body; the answer's status and JSON (or {} when it has none).
  async function postJson(path, body) {
    const response = await fetch(path, {
      method: 'POST',
      headers: authorised({ 'Content-Type': 'application/json' }),
      body: JSON.stringify(body),
    });
    const answer = await response.json().catch(() => ({}));
    return { status: response.status, answer };
  }

  function refusal(result) {
    return result.answer.error || 'the program refused: ' + result.status;
  }

  async function sendCommand(command) {
    try {
      const result = await postJson('/api/command', command);
      showMessage(result.status === 200 ? '' : refusal(result));
    } catch (error) {
      showMessage('the program did not answer');
    }
  }

  function showMessage(text) {
    document.getElementById('message').textContent = text;
  }

  // ---------------------------------------------------------------- track evaluation
  // The same formulas and edge rules as the program's evaluate_track, so a
  // lane shows exactly what the show plays.

  const interpolationNumbers = { step: 0, linear: 1, smooth: 2, ramp: 3 };
  const int32Min = -2147483648;
  const int32Max = 2147483647;

  // floor(row), held at the 32-bit range's ends; NaN counts as before every key.
  function wholeRow(row) {
    const floored = Math.floor(row);
    if (!(floored >= int32Min)) return int32Min;
    if (floored > int32Max) return int32Max;
    return floored;
  }

  // Index of the key on row r, or else of the last key before r (-1 if none).
  function keyAtOrBefore(keys, r) {
    let lo = 0;
    let hi = keys.length;
    while (lo < hi) {
      const mid = Math.floor((lo + hi) / 2);
      if (keys[mid].row < r) lo = mid + 1;
      else if (keys[mid].row > r) hi = mid;
      else return mid;
    }
    return lo - 1;
  }

  function interpolate(a, b, row) {
    const t = (row - a.row) / (b.row - a.row);
    const d = Math.fround(b.value - a.value); // the program subtracts in single precision
    switch (a.interpolation) {
      case 0: return a.value;
      case 1: return a.value + t * d;
      case 2: return (3.0 - (t + t)) * (t * t) * d + a.value;
      case 3: return a.value + Math.pow(t, 2.0) * d;
      default: return 0.0;
    }
  }

  function evaluateTrack(keys, row) {
    const n = keys.length;
    if (n === 0) return 0.0;
    const i = keyAtOrBefore(keys, wholeRow(row));
    if (i < 0) return keys[0].value;
    if (i >= n - 1) return keys[n - 1].value;
    return interpolate(keys[i], keys[i + 1], row);
  }

  // ---------------------------------------------------------------- what the page knows

  const model = {
    state: null,
    tracks: [],          // {name, kind, keys: [{row, value, interpolation}], low, high}
    tracksVersion: -1,
    editRevision: null,  // the edit revision the shown keys are at
    lengthSeconds: 122,
    rowsPerSecond: 10,
    fetchingTracks: false,
    tracksWanted: false,
  };

  const interpolationNames = Object.keys(interpolationNumbers);

  // The value range a lane is drawn over: its keys' range, or one unit
  // round a flat lane.
  function withRange(name, kind, keys) {
    let low = Infinity;
    let high = -Infinity;
    for (const key of keys) {
      low = Math.min(low, key.value);
      high = Math.max(high, key.value);
    }
    if (keys.length === 0) { low = 0; high = 0; }
    if (high - low < 1e-6) { low -= 0.5; high += 0.5; }
    return { name, kind, keys, low, high };
  }

  function keyFromJson(key) {
    return {
      row: key.row,
      value: Math.fround(key.value), // the program keeps binary32 values
      interpolation: key.interpolation in interpolationNumbers ? interpolationNumbers[key.interpolation] : -1,
    };
  }

  function keyToJson(key) {
    return { row: key.row, value: key.value, interpolation: interpolationNames[key.interpolation] };
  }

  function trackFromJson(track) {
    return withRange(track.name, track.kind || '', track.keys.map(keyFromJson));
  }

  function trackByName(name) {
    return model.tracks.find((t) => t.name === name);
  }

  function showTracks(tracks, version) {
    model.tracks = tracks;
    model.tracksVersion = version;
    buildLaneNames();
    clampView();
    keepSelectionToKeys();
    document.getElementById('timeline').dataset.tracksVersion = String(version);
    document.getElementById('tracks-note').textContent = 'tracks v' + version;
    showSelection();
    requestDraw();
  }

  async function loadTracks() {
    if (model.fetchingTracks) { model.tracksWanted = true; return; }
    model.fetchingTracks = true;
    try {
      do {
        model.tracksWanted = false;
        const answer = await getJson('/api/tracks');
        model.lengthSeconds = answer.lengthSeconds;
        model.rowsPerSecond = answer.rowsPerSecond;
        const revision = answer.editRevision === undefined ? null : answer.editRevision;
        // An answer older than an edit already applied here would show keys
        // from before it; the edit's own news brings the newer ones.
        if (revision !== null && model.editRevision !== null && revision < model.editRevision) continue;
        model.editRevision = revision;
        showTracks(answer.tracks.map(trackFromJson), answer.version);
      } while (model.tracksWanted);
    } catch (error) {
      showMessage('could not read the tracks');
    } finally {
      model.fetchingTracks = false;
    }
  }

  function valueAt(name, seconds) {
    const track = model.tracks.find((t) => t.name === name);
    return track ? evaluateTrack(track.keys, seconds * model.rowsPerSecond) : null;
  }

  // ---------------------------------------------------------------- the stage

  // Lamp ids run once round the stage: front 19..23 then 0..2 from right to
  // left, left 3..7 going upstage, back 8..13 left to right, right 14..18
  // coming downstage. Positions are percentages of the stage box.
  const firstIdOnRing = 19;
  const edges = {
    front: { from: [86, 89], to: [14, 89] },
    left: { from: [4, 78], to: [4, 22] },
    back: { from: [15, 5], to: [85, 5] },
    right: { from: [96, 22], to: [96, 78] },
  };

  function ringIndex(id) {
    return (id - firstIdOnRing + 24) % 24;
  }

  const lampElements = new Map();
  let lampLayoutKey = '';

  function layOutLamps(lamps) {
    const key = lamps.map((lamp) => lamp.group + lamp.id).join(',');
    if (key === lampLayoutKey) return;
    lampLayoutKey = key;
    const stage = document.getElementById('stage');
    for (const element of lampElements.values()) element.remove();
    lampElements.clear();
    for (const group of Object.keys(edges)) {
      const members = lamps.filter((lamp) => lamp.group === group)
        .sort((a, b) => ringIndex(a.id) - ringIndex(b.id));
      const edge = edges[group];
      members.forEach((lamp, index) => {
        const along = members.length === 1 ? 0.5 : index / (members.length - 1);
        const element = document.createElement('div');
        element.className = 'lamp';
        element.dataset.lightId = String(lamp.id);
        element.dataset.group = group;
        element.textContent = String(lamp.id);
        element.style.left = (edge.from[0] + (edge.to[0] - edge.from[0]) * along) + '%';
        element.style.top = (edge.from[1] + (edge.to[1] - edge.from[1]) * along) + '%';
        stage.appendChild(element);
        lampElements.set(lamp.id, element);
      });
    }
  }

  function paintLamps(lamps) {
    layOutLamps(lamps);
    for (const lamp of lamps) {
      const element = lampElements.get(lamp.id);
      if (!element) continue;
      const colour = 'rgb(' + lamp.r + ', ' + lamp.g + ', ' + lamp.b + ')';
      const brightness = Math.max(lamp.r, lamp.g, lamp.b);
      element.style.backgroundColor = colour;
      element.style.boxShadow = brightness > 8
        ? '0 0 ' + Math.round(8 + brightness / 8) + 'px ' + Math.round(brightness / 30) + 'px ' + colour
        : 'none';
      element.classList.toggle('dark', brightness < 90);
    }
  }

  // ---------------------------------------------------------------- readouts and transport

  function setPill(id, text, on) {
    const element = document.getElementById(id);
    element.textContent = text;
    element.classList.toggle('on', on === true);
    element.classList.toggle('off', on === false);
  }

  function showState(state) {
    model.state = state;
    document.getElementById('time').textContent = state.time.toFixed(3);
    document.getElementById('row').textContent = state.row.toFixed(2);
    document.getElementById('fps').textContent = state.fps.toFixed(1);
    setPill('out-datagram', state.outputs.datagram ? 'on' : 'off', state.outputs.datagram);
    const dmx = state.outputs.dmx;
    setPill('out-dmx', dmx, dmx === 'unused' ? null : dmx === 'on');
    document.getElementById('paused-mark').hidden = !state.paused;
    document.getElementById('transport').hidden = !state.transport;
    document.querySelector('main').classList.toggle('no-transport', !state.transport);
    document.getElementById('ruler').classList.toggle('seekable', state.transport);
    const pause = document.getElementById('pause');
    pause.textContent = state.paused ? 'Resume' : 'Pause';
    paintLamps(state.lamps);
    showEditState(state);
    showLoop(state.loop || null);
    const editedMeanwhile = state.edit && model.editRevision !== null && state.edit.revision > model.editRevision;
    if ((state.tracksVersion !== model.tracksVersion || editedMeanwhile) && !model.fetchingTracks) loadTracks();
    followPlayHead(state.time);
    showLaneValues(state.time);
    placePlayHead();
  }

  const transportButtons = {
    pause: { command: 'toggle_pause' },
    back30: { command: 'seek_by', seconds: -30 },
    back5: { command: 'seek_by', seconds: -5 },
    fwd5: { command: 'seek_by', seconds: 5 },
    fwd30: { command: 'seek_by', seconds: 30 },
    restart: { command: 'restart' },
  };

  // As the rehearsal's keys in the show's window.
  const transportKeys = {
    ' ': transportButtons.pause,
    ArrowLeft: transportButtons.back5,
    ArrowRight: transportButtons.fwd5,
    PageUp: transportButtons.fwd30,
    PageDown: transportButtons.back30,
    Home: transportButtons.restart,
  };

  function transportAllowed() {
    return model.state !== null && model.state.transport;
  }

  function listenToTransport() {
    for (const [id, command] of Object.entries(transportButtons)) {
      document.getElementById(id).addEventListener('click', (event) => {
        // Focus left on a button would take the next Space as a second click.
        event.currentTarget.blur();
        if (transportAllowed()) sendCommand(command);
      });
    }
    document.addEventListener('keydown', (event) => {
      const command = transportKeys[event.key];
      if (!command || !transportAllowed() || event.ctrlKey || event.altKey || event.metaKey) return;
      const target = event.target;
      if (target instanceof HTMLInputElement && target.type !== 'range') return;
      event.preventDefault();
      if (!event.repeat || command !== transportButtons.pause) sendCommand(command);
    });
  }

  // ---------------------------------------------------------------- the timeline

  const smallestSpan = 2;
  let hoverSeconds = null; // where a click on the ruler would seek to
  const zoomStep = 1.5;
  const pixelsPerZoomStep = 100; // about one notch of a mouse wheel
  const pixelsPerWheelLine = 33;
  const view = { start: 0, span: 122, follow: true };

  function cssPixels(name) {
    return parseFloat(getComputedStyle(document.documentElement).getPropertyValue(name));
  }

  function clampView() {
    view.span = Math.min(Math.max(view.span, smallestSpan), model.lengthSeconds);
    view.start = Math.min(Math.max(view.start, 0), model.lengthSeconds - view.span);
    const scroll = document.getElementById('scroll');
    scroll.max = String(model.lengthSeconds - view.span);
    scroll.value = String(view.start);
    const ruler = document.getElementById('ruler');
    ruler.dataset.viewStart = String(view.start);
    ruler.dataset.viewEnd = String(view.start + view.span);
    document.getElementById('view-range').textContent =
      formatClock(view.start) + ' – ' + formatClock(view.start + view.span);
  }

  function zoomAround(factor, anchorSeconds) {
    const anchorShare = (anchorSeconds - view.start) / view.span;
    view.span *= factor;
    view.span = Math.min(Math.max(view.span, smallestSpan), model.lengthSeconds);
    view.start = anchorSeconds - anchorShare * view.span;
    clampView();
    // Settled at once, not at the next state: keys stay where they are drawn.
    if (model.state) followPlayHead(model.state.time);
    placePlayHead();
    requestDraw();
  }

  function scrollTo(startSeconds) {
    view.start = startSeconds;
    clampView();
    placePlayHead();
    requestDraw();
  }

  function setFollow(follow) {
    view.follow = follow;
    document.getElementById('follow').setAttribute('aria-pressed', String(follow));
  }

  // Keeps the play head in view, a little in from the left, when it leaves.
  function followPlayHead(seconds) {
    if (!view.follow || drag !== null) return; // the keys stay under a dragging pointer
    if (seconds < view.start || seconds > view.start + view.span * 0.95) {
      scrollTo(seconds - view.span * 0.1);
    }
  }

  function timeAtX(x, width) {
    return view.start + (x / width) * view.span;
  }

  function xAtTime(seconds, width) {
    return ((seconds - view.start) / view.span) * width;
  }

  function formatClock(seconds) {
    const whole = Math.max(0, seconds);
    const minutes = Math.floor(whole / 60);
    const rest = whole - minutes * 60;
    return minutes + ':' + (rest < 10 ? '0' : '') + rest.toFixed(rest % 1 === 0 ? 0 : 1);
  }

  function placePlayHead() {
    const playhead = document.getElementById('playhead');
    if (!model.state) return;
    const seconds = model.state.time;
    playhead.dataset.time = seconds.toFixed(3);
    const width = document.getElementById('timeline').clientWidth;
    const x = xAtTime(seconds, width);
    playhead.hidden = x < 0 || x > width;
    playhead.style.left = x + 'px';
  }

  function laneHeight() {
    return cssPixels('--lane-height');
  }

  function buildLaneNames() {
    const list = document.getElementById('lane-list');
    list.textContent = '';
    for (const track of model.tracks) {
      const row = document.createElement('div');
      row.className = 'lane-name';
      row.id = 'lane-' + track.name;
      row.dataset.keys = String(track.keys.length);
      row.style.height = laneHeight() + 'px';
      row.classList.toggle('chosen', track.name === editing.lane);
      row.addEventListener('click', () => chooseLane(track.name));
      const name = document.createElement('span');
      name.textContent = track.name;
      const value = document.createElement('span');
      value.className = 'lane-value';
      row.append(name, value);
      list.appendChild(row);
    }
    if (model.state) showLaneValues(model.state.time);
  }

  function showLaneValues(seconds) {
    for (const track of model.tracks) {
      const row = document.getElementById('lane-' + track.name);
      if (row) row.lastChild.textContent = evaluateTrack(track.keys, seconds * model.rowsPerSecond).toFixed(2);
    }
  }

  // Ticks far enough apart to label.
  function tickSpacing(width) {
    const choices = [0.5, 1, 2, 5, 10, 15, 30, 60];
    for (const spacing of choices) {
      if ((spacing / view.span) * width >= 64) return spacing;
    }
    return choices[choices.length - 1];
  }

  function sizeCanvas(canvas, cssHeight) {
    const ratio = window.devicePixelRatio || 1;
    const width = canvas.clientWidth;
    canvas.style.height = cssHeight + 'px';
    if (canvas.width !== Math.round(width * ratio) || canvas.height !== Math.round(cssHeight * ratio)) {
      canvas.width = Math.round(width * ratio);
      canvas.height = Math.round(cssHeight * ratio);
    }
    const context = canvas.getContext('2d');
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    return { context, width, height: cssHeight };
  }

  // The A–B band: the repeat in force, or the one being dragged out.
  function shownLoop() {
    if (loopDrag !== null) {
      return { from: Math.min(loopDrag.from, loopDrag.to), to: Math.max(loopDrag.from, loopDrag.to) };
    }
    return model.state ? model.state.loop || null : null;
  }

  function drawLoopBand(context, width, height, colour) {
    const loop = shownLoop();
    if (!loop) return;
    const left = xAtTime(loop.from, width);
    const right = xAtTime(loop.to, width);
    context.fillStyle = colour;
    context.fillRect(left, 0, right - left, height);
  }

  function drawRuler() {
    const { context, width, height } = sizeCanvas(document.getElementById('ruler'), cssPixels('--ruler-height'));
    context.clearRect(0, 0, width, height);
    context.fillStyle = '#10131b';
    context.fillRect(0, 0, width, height);
    drawLoopBand(context, width, height, 'rgba(61, 220, 132, 0.35)');
    const loop = shownLoop();
    if (loop) {
      context.fillStyle = '#3ddc84';
      context.fillRect(xAtTime(loop.from, width) - 1, 0, 2, height);
      context.fillRect(xAtTime(loop.to, width) - 1, 0, 2, height);
    }
    const spacing = tickSpacing(width);
    context.strokeStyle = '#59627a';
    context.fillStyle = '#c9d0de';
    context.font = '13px "DejaVu Sans Mono", monospace';
    context.textBaseline = 'top';
    const first = Math.ceil(view.start / spacing) * spacing;
    for (let seconds = first; seconds <= view.start + view.span + 1e-9; seconds += spacing) {
      const x = Math.round(xAtTime(seconds, width)) + 0.5;
      context.beginPath();
      context.moveTo(x, height - 10);
      context.lineTo(x, height);
      context.stroke();
      context.fillText(formatClock(seconds), x + 3, 4);
    }
    if (hoverSeconds !== null) {
      const x = Math.round(xAtTime(hoverSeconds, width)) + 0.5;
      const label = hoverSeconds.toFixed(1) + ' s';
      const labelWidth = context.measureText(label).width + 8;
      const labelX = Math.min(Math.max(x - labelWidth / 2, 0), width - labelWidth);
      context.fillStyle = '#ffb347';
      context.fillRect(labelX, 2, labelWidth, height - 4);
      context.fillStyle = '#1a1200';
      context.fillText(label, labelX + 4, 6);
    }
  }

  const laneColours = ['#6ec6ff', '#9d8cff', '#ff8bd1', '#7cf29a', '#ffd166', '#ff9f6e', '#5ee0d5'];
  const lanePad = 4;

  // Marks shrink where keys crowd together, so the curve stays visible.
  function keyMarkSize(keys, width) {
    let closest = Infinity;
    for (let i = 1; i < keys.length; i += 1) {
      closest = Math.min(closest, keys[i].row - keys[i - 1].row);
    }
    const pixels = (closest / model.rowsPerSecond / view.span) * width;
    return Math.max(2, Math.min(5, pixels / 2.5));
  }

  // A value's height in lane `index`, over the lane's range (kept from the
  // drag's start while a drag is shown, so the lane does not rescale under
  // the pointer).
  function yOfValue(track, index, value) {
    const lane = laneHeight();
    return index * lane + lanePad + (1 - (value - track.low) / (track.high - track.low)) * (lane - 2 * lanePad);
  }

  function valuePerPixel(track) {
    return (track.high - track.low) / (laneHeight() - 2 * lanePad);
  }

  function traceCurve(context, keys, width, yOf) {
    context.beginPath();
    for (let x = 0; x <= width; x += 1) {
      const value = evaluateTrack(keys, timeAtX(x, width) * model.rowsPerSecond);
      if (x === 0) context.moveTo(x, yOf(value));
      else context.lineTo(x, yOf(value));
    }
    context.stroke();
  }

  function drawKeyMark(context, x, y, size) {
    context.beginPath();
    context.moveTo(x, y - size);
    context.lineTo(x + size, y);
    context.lineTo(x, y + size);
    context.lineTo(x - size, y);
    context.closePath();
    context.fill();
    context.stroke();
  }

  function drawLane(context, track, shown, index, width) {
    const lane = laneHeight();
    const top = index * lane;
    context.fillStyle = track.name === editing.lane ? '#202840' : index % 2 === 0 ? '#131722' : '#171c28';
    context.fillRect(0, top, width, lane);
    context.save();
    context.beginPath();
    context.rect(0, top, width, lane);
    context.clip();
    const yOf = (value) => yOfValue(track, index, value);
    const colour = laneColours[index % laneColours.length];
    if (shown !== track.keys) {
      // The keys as they are, faint, under the drag's preview.
      context.strokeStyle = 'rgba(255, 255, 255, 0.25)';
      context.setLineDash([3, 3]);
      context.lineWidth = 1;
      traceCurve(context, track.keys, width, yOf);
      context.setLineDash([]);
    }
    context.strokeStyle = colour;
    context.lineWidth = 1.6;
    traceCurve(context, shown, width, yOf);
    context.strokeStyle = '#0b0d12';
    context.lineWidth = 1;
    const size = keyMarkSize(shown, width);
    const selectedRows = shown === track.keys ? selectedRowsOf(track.name) : draggedRowsOf(track.name);
    for (const key of shown) {
      const x = xAtTime(key.row / model.rowsPerSecond, width);
      if (x < -size || x > width + size) continue;
      const selected = selectedRows.has(key.row);
      context.fillStyle = selected ? '#ffffff' : colour;
      context.strokeStyle = selected ? '#ffb347' : '#0b0d12';
      context.lineWidth = selected ? 2 : 1;
      drawKeyMark(context, x, yOf(key.value), selected ? Math.max(size, 4) + 1 : size);
    }
    context.restore();
  }

  function drawTimeline() {
    const lane = laneHeight();
    const { context, width, height } = sizeCanvas(document.getElementById('timeline'),
      Math.max(1, model.tracks.length) * lane);
    context.clearRect(0, 0, width, height);
    const preview = dragPreview();
    model.tracks.forEach((track, index) => drawLane(context, track, preview.get(track.name) || track.keys, index, width));
    drawLoopBand(context, width, height, 'rgba(61, 220, 132, 0.08)');
    const spacing = tickSpacing(width);
    context.strokeStyle = 'rgba(255, 255, 255, 0.07)';
    context.lineWidth = 1;
    const first = Math.ceil(view.start / spacing) * spacing;
    for (let seconds = first; seconds <= view.start + view.span + 1e-9; seconds += spacing) {
      const x = Math.round(xAtTime(seconds, width)) + 0.5;
      context.beginPath();
      context.moveTo(x, 0);
      context.lineTo(x, height);
      context.stroke();
    }
    if (drag !== null && drag.mode === 'box' && drag.moved) {
      const box = dragBox(drag);
      context.fillStyle = 'rgba(255, 179, 71, 0.12)';
      context.strokeStyle = '#ffb347';
      context.lineWidth = 1;
      context.fillRect(box.left, box.top, box.right - box.left, box.bottom - box.top);
      context.strokeRect(box.left + 0.5, box.top + 0.5, box.right - box.left, box.bottom - box.top);
    }
  }

  let drawPending = false;

  function requestDraw() {
    if (drawPending) return;
    drawPending = true;
    window.requestAnimationFrame(() => {
      drawPending = false;
      drawRuler();
      drawTimeline();
      placePlayHead();
    });
  }

  function rowAtSeconds(seconds) {
    const row = Math.round(seconds * model.rowsPerSecond);
    return Math.min(Math.max(row, 0), lastRow());
  }

  function lastRow() {
    return Math.round(model.lengthSeconds * model.rowsPerSecond);
  }

  // The time under the pointer on the ruler, to the nearest row (the finest
  // step the tracks have).
  function seekTarget(ruler, event) {
    const seconds = timeAtX(event.clientX - ruler.getBoundingClientRect().left, ruler.clientWidth);
    return rowAtSeconds(seconds) / model.rowsPerSecond;
  }

  // ---------------------------------------------------------------- A–B repeat

  let loopDrag = null; // {from, to} in seconds while Shift-dragging on the ruler

  function setLoop(from, to) {
    if (!(to > from)) {
      showMessage('a repeat needs its end after its start');
      return;
    }
    sendCommand({ command: 'loop', from, to });
  }

  let shownLoopKey = null;

  // The inputs follow the program's repeat when it changes, but not while
  // being typed in.
  function showLoop(loop) {
    const key = loop ? loop.from + '-' + loop.to : '';
    if (key === shownLoopKey) return;
    shownLoopKey = key;
    for (const [id, seconds] of [['loop-from', loop && loop.from], ['loop-to', loop && loop.to]]) {
      const input = document.getElementById(id);
      if (document.activeElement !== input) input.value = loop ? String(Math.round(seconds * 1000) / 1000) : '';
    }
    document.getElementById('loop-off').classList.toggle('idle', !loop);
    requestDraw();
  }

  function loopFromInputs() {
    const from = parseFloat(document.getElementById('loop-from').value);
    const to = parseFloat(document.getElementById('loop-to').value);
    if (Number.isFinite(from) && Number.isFinite(to)) setLoop(from, to);
  }

  // The selected keys' stretch when it has one, else the view.
  function loopFromSelectionOrView() {
    const rows = selectionList().map((key) => key.row);
    if (rows.length > 1 && Math.max(...rows) > Math.min(...rows)) {
      setLoop(Math.min(...rows) / model.rowsPerSecond, Math.max(...rows) / model.rowsPerSecond);
    } else {
      setLoop(rowAtSeconds(view.start) / model.rowsPerSecond,
        rowAtSeconds(view.start + view.span) / model.rowsPerSecond);
    }
  }

  function listenToLoop() {
    document.getElementById('loop-from').addEventListener('change', loopFromInputs);
    document.getElementById('loop-to').addEventListener('change', loopFromInputs);
    document.getElementById('loop-set').addEventListener('click', (event) => {
      event.currentTarget.blur();
      if (transportAllowed()) loopFromSelectionOrView();
    });
    document.getElementById('loop-off').addEventListener('click', (event) => {
      event.currentTarget.blur();
      if (transportAllowed()) sendCommand({ command: 'loop_off' });
    });
  }

  function listenToTimeline() {
    const area = document.getElementById('lanes-area');
    area.addEventListener('wheel', (event) => {
      event.preventDefault();
      const width = area.clientWidth;
      // A mouse wheel's notch and a touchpad's small steps alike, in pixels.
      const pixels = event.deltaMode === WheelEvent.DOM_DELTA_LINE ? pixelsPerWheelLine : 1;
      const sideways = event.shiftKey || Math.abs(event.deltaX) > Math.abs(event.deltaY);
      if (sideways) {
        setFollow(false);
        const delta = (event.shiftKey ? event.deltaY : event.deltaX) * pixels;
        scrollTo(view.start + (delta / width) * view.span);
      } else {
        const anchor = timeAtX(event.clientX - area.getBoundingClientRect().left, width);
        zoomAround(Math.pow(zoomStep, (event.deltaY * pixels) / pixelsPerZoomStep), anchor);
      }
    }, { passive: false });
    const centre = () => view.start + view.span / 2;
    document.getElementById('zoom-in').addEventListener('click', () => zoomAround(1 / zoomStep,
      model.state && view.follow ? model.state.time : centre()));
    document.getElementById('zoom-out').addEventListener('click', () => zoomAround(zoomStep,
      model.state && view.follow ? model.state.time : centre()));
    document.getElementById('zoom-all').addEventListener('click', () => {
      view.span = model.lengthSeconds;
      scrollTo(0);
    });
    document.getElementById('follow').addEventListener('click', () => {
      setFollow(!view.follow);
      if (model.state) followPlayHead(model.state.time);
    });
    document.getElementById('scroll').addEventListener('input', (event) => {
      setFollow(false);
      scrollTo(parseFloat(event.target.value));
    });
    const ruler = document.getElementById('ruler');
    ruler.addEventListener('pointerdown', (event) => {
      if (!transportAllowed() || !event.shiftKey || event.button !== 0) return;
      ruler.setPointerCapture(event.pointerId);
      const at = seekTarget(ruler, event);
      loopDrag = { from: at, to: at };
      requestDraw();
    });
    ruler.addEventListener('pointermove', (event) => {
      if (!transportAllowed()) return;
      hoverSeconds = seekTarget(ruler, event);
      if (loopDrag !== null) loopDrag.to = hoverSeconds;
      requestDraw();
    });
    ruler.addEventListener('pointerleave', () => {
      hoverSeconds = null;
      requestDraw();
    });
    ruler.addEventListener('pointerup', () => {
      if (loopDrag === null) return;
      const { from, to } = loopDrag;
      loopDrag = null;
      if (from !== to) setLoop(Math.min(from, to), Math.max(from, to));
      requestDraw();
    });
    ruler.addEventListener('click', (event) => {
      // A Shift-click or drag sets the repeat, it does not seek.
      if (transportAllowed() && !event.shiftKey) sendCommand({ command: 'seek_to', seconds: seekTarget(ruler, event) });
    });
    window.addEventListener('resize', requestDraw);
    listenToLoop();
    listenToKeysOnCanvas();
  }

  // ---------------------------------------------------------------- editing the keys
  // Every edit is one request the program applies as one undoable step: keys
  // removed at rows, then keys put. The page shows an applied edit at once
  // and the program's own keys when they come.

  const editing = {
    lane: null,               // the chosen lane's track name: where adds and pastes go
    selection: new Map(),     // 'track row' -> {track, row}
    clipboard: null,          // {lanes: [{index, kind, keys: [{offset, value, interpolation}]}]}
    serverMessage: null,      // the state's last outcome line, shown once when it changes
    shownEditable: null,      // whether the panel shows editing on
  };
  const grabPixels = 8;       // how near a key the pointer must be to take it
  const dragPixels = 3;       // a press that moves less than this is a click
  let drag = null;            // {mode: 'move' | 'box' | 'none', startX, startY, x, y, moved, adding, hit}

  // The program edits only while rehearsing; without a text it could load
  // it still says why and can load it again.
  function editingPresent() {
    return transportAllowed() && Boolean(model.state.edit);
  }

  function editAllowed() {
    return editingPresent() && model.state.edit.editable;
  }

  function showEditMessage(text) {
    document.getElementById('edit-message').textContent = text;
  }

  function selectionId(track, row) {
    return track + ' ' + row;
  }

  function laneIndex(name) {
    return model.tracks.findIndex((track) => track.name === name);
  }

  function keyAtRow(track, row) {
    return track.keys.find((key) => key.row === row);
  }

  function selectionList() {
    return Array.from(editing.selection.values())
      .sort((a, b) => laneIndex(a.track) - laneIndex(b.track) || a.row - b.row);
  }

  function selectedRowsOf(name) {
    const rows = new Set();
    for (const key of editing.selection.values()) if (key.track === name) rows.add(key.row);
    return rows;
  }

  // The selected rows of each lane, in lane order, rows rising.
  function selectionByTrack() {
    const byTrack = new Map();
    for (const key of selectionList()) {
      if (!byTrack.has(key.track)) byTrack.set(key.track, []);
      byTrack.get(key.track).push(key.row);
    }
    return byTrack;
  }

  function setSelection(keys) {
    editing.selection.clear();
    for (const key of keys) editing.selection.set(selectionId(key.track, key.row), key);
    showSelection();
    requestDraw();
  }

  function toggleSelected(key) {
    const id = selectionId(key.track, key.row);
    if (editing.selection.has(id)) editing.selection.delete(id);
    else editing.selection.set(id, key);
    showSelection();
    requestDraw();
  }

  function chooseLane(name) {
    editing.lane = name;
    for (const row of document.querySelectorAll('.lane-name')) row.classList.toggle('chosen', row.id === 'lane-' + name);
    showSelection();
    requestDraw();
  }

  // After new keys arrive: the selection keeps only keys that still exist.
  function keepSelectionToKeys() {
    for (const [id, key] of editing.selection) {
      const track = trackByName(key.track);
      if (!track || !keyAtRow(track, key.row)) editing.selection.delete(id);
    }
    if (editing.lane !== null && !trackByName(editing.lane)) editing.lane = null;
  }

  function shortNumber(value) {
    return String(Number(value.toPrecision(6)));
  }

  // The panel shows the selected keys' value and travel when they share one.
  function showSelection() {
    const keys = selectionList().map((key) => keyAtRow(trackByName(key.track), key.row));
    if (model.state && model.state.edit && !model.state.edit.editable) {
      document.getElementById('edit-lane').textContent = 'editing is off';
      return;
    }
    const label = (editing.lane || 'no lane chosen') +
      (keys.length ? ' · ' + keys.length + (keys.length === 1 ? ' key' : ' keys') + ' selected' : '');
    document.getElementById('edit-lane').textContent = label;
    const valueInput = document.getElementById('edit-value');
    const interpolationInput = document.getElementById('edit-interpolation');
    const shared = (read) => keys.length && keys.every((key) => read(key) === read(keys[0])) ? read(keys[0]) : null;
    if (document.activeElement !== valueInput) {
      const value = shared((key) => key.value);
      valueInput.value = value === null ? '' : shortNumber(value);
      valueInput.placeholder = keys.length > 1 ? 'several' : '';
    }
    if (document.activeElement !== interpolationInput) {
      const interpolation = shared((key) => key.interpolation);
      interpolationInput.value = interpolation === null ? '' : interpolationNames[interpolation] || '';
    }
  }

  // Values a drag or a click gives are kept to three decimals, as a
  // choreographer would type them.
  function roundValue(value) {
    return Math.round(value * 1000) / 1000;
  }

  function keysAfter(keys, change) {
    const removed = new Set(change.remove);
    const byRow = new Map();
    for (const key of keys) if (!removed.has(key.row)) byRow.set(key.row, key);
    for (const key of change.put) byRow.set(key.row, { row: key.row, value: Math.fround(key.value), interpolation: key.interpolation });
    return Array.from(byRow.values()).sort((a, b) => a.row - b.row);
  }

  function changeToJson(change) {
    return { track: change.track, remove: change.remove, put: change.put.map(keyToJson) };
  }

  let editQueue = Promise.resolve();

  // One request at a time, so each carries the revision the last one made.
  function queueEdit(work) {
    editQueue = editQueue.then(work).catch(() => showEditMessage('the program did not answer'));
    return editQueue;
  }

  function refused(result) {
    showEditMessage(refusal(result));
    if (result.answer.conflict) showConflict(true);
    // Another page edited meanwhile: show what the program has now.
    if (result.status === 409) loadTracks();
  }

  // changes: [{track, remove: [rows], put: [{row, value, interpolation number}]}];
  // selectAfter: the keys selected once it is applied.
  function sendEdit(changes, selectAfter, outcome) {
    return queueEdit(async () => {
      if (!editAllowed()) return;
      const result = await postJson('/api/edit', { baseRevision: model.editRevision, changes: changes.map(changeToJson) });
      if (result.status !== 200) { refused(result); return; }
      model.editRevision = result.answer.revision;
      const tracks = model.tracks.map((track) => {
        let keys = track.keys;
        for (const change of changes) if (change.track === track.name) keys = keysAfter(keys, change);
        return keys === track.keys ? track : withRange(track.name, track.kind, keys);
      });
      editing.selection.clear();
      for (const key of selectAfter) editing.selection.set(selectionId(key.track, key.row), key);
      showTracks(tracks, model.tracksVersion);
      showEditMessage(outcome);
    });
  }

  // Undo, redo, save and reload: the program's keys are fetched afterwards.
  function sendAction(path, body, done) {
    return queueEdit(async () => {
      if (!editingPresent()) return;
      const result = await postJson(path, body);
      if (result.status !== 200) { refused(result); return; }
      if (result.answer.revision !== undefined) model.editRevision = result.answer.revision;
      done(result.answer);
      loadTracks();
    });
  }

  function undo() {
    sendAction('/api/edit', { undo: true, baseRevision: model.editRevision }, () => showEditMessage('undone'));
  }

  function redo() {
    sendAction('/api/edit', { redo: true, baseRevision: model.editRevision }, () => showEditMessage('redone'));
  }

  function save() {
    sendAction('/api/save', {}, (answer) => {
      showConflict(false);
      showEditMessage(answer.message || 'saved');
    });
  }

  function reload() {
    sendAction('/api/reload', {}, () => {
      showConflict(false);
      setSelection([]);
      showEditMessage('read choreography.txt again');
    });
  }

  function needSelection() {
    if (editing.selection.size === 0) showEditMessage('select keys first: click one, or drag a box');
    return editing.selection.size > 0;
  }

  function needLane() {
    if (editing.lane === null) showEditMessage('choose a lane first: click it');
    return editing.lane !== null;
  }

  function applyPanel() {
    if (!needSelection()) return;
    const text = document.getElementById('edit-value').value.trim();
    const value = text === '' ? null : Number(text);
    if (value !== null && !Number.isFinite(value)) {
      showEditMessage('the value must be a number');
      return;
    }
    const name = document.getElementById('edit-interpolation').value;
    const interpolation = name === '' ? null : interpolationNumbers[name];
    const changes = [];
    for (const [track, rows] of selectionByTrack()) {
      const lane = trackByName(track);
      const put = rows.map((row) => {
        const key = keyAtRow(lane, row);
        return { row, value: value === null ? key.value : value,
          interpolation: interpolation === null ? key.interpolation : interpolation };
      });
      changes.push({ track, remove: [], put });
    }
    sendEdit(changes, selectionList(), 'changed ' + keyCount(editing.selection.size));
  }

  function keyCount(count) {
    return count + (count === 1 ? ' key' : ' keys');
  }

  // The travel a new key takes: that of the key before it, else linear.
  function interpolationBefore(track, row) {
    const index = keyAtOrBefore(track.keys, row);
    return index >= 0 ? track.keys[index].interpolation : interpolationNumbers.linear;
  }

  function addKey(name, row, value) {
    const track = trackByName(name);
    const key = { row, value: roundValue(value), interpolation: interpolationBefore(track, row) };
    sendEdit([{ track: name, remove: [], put: [key] }], [{ track: name, row }],
      'added a key to ' + name + ' at ' + (row / model.rowsPerSecond).toFixed(1) + ' s');
  }

  // A key at the play head, on the curve, so nothing jumps until it is moved.
  function addAtPlayHead() {
    if (!needLane()) return;
    const row = rowAtSeconds(model.state.time);
    addKey(editing.lane, row, evaluateTrack(trackByName(editing.lane).keys, row));
  }

  function deleteSelection() {
    if (!needSelection()) return;
    const changes = Array.from(selectionByTrack(), ([track, rows]) => ({ track, remove: rows, put: [] }));
    sendEdit(changes, [], 'deleted ' + keyCount(editing.selection.size));
  }

  function copySelection() {
    if (!needSelection()) return;
    const first = Math.min(...selectionList().map((key) => key.row));
    const lanes = Array.from(selectionByTrack(), ([name, rows]) => {
      const track = trackByName(name);
      return {
        index: laneIndex(name),
        kind: track.kind,
        keys: rows.map((row) => {
          const key = keyAtRow(track, row);
          return { offset: row - first, value: key.value, interpolation: key.interpolation };
        }),
      };
    });
    editing.clipboard = { lanes };
    showEditMessage('copied ' + keyCount(lanes.reduce((sum, lane) => sum + lane.keys.length, 0)));
  }

  // At the play head; the first copied lane lands in the chosen lane, the
  // others keep their places below it. Only into lanes of the same kind.
  function paste() {
    if (editing.clipboard === null) {
      showEditMessage('nothing copied yet');
      return;
    }
    if (!needLane()) return;
    const at = rowAtSeconds(model.state.time);
    const shift = laneIndex(editing.lane) - editing.clipboard.lanes[0].index;
    const changes = [];
    const pasted = [];
    for (const lane of editing.clipboard.lanes) {
      const target = model.tracks[lane.index + shift];
      if (!target) {
        showEditMessage('the copied keys take ' + editing.clipboard.lanes.length + ' lanes; too few below ' + editing.lane);
        return;
      }
      if (target.kind !== lane.kind) {
        showEditMessage('keys of a ' + lane.kind + ' lane go only into a ' + lane.kind + ' lane; ' +
          target.name + ' is a ' + target.kind + ' lane');
        return;
      }
      const put = lane.keys.map((key) => ({ row: at + key.offset, value: key.value, interpolation: key.interpolation }));
      if (put.some((key) => key.row > lastRow())) {
        showEditMessage('the paste would run past the end (' + model.lengthSeconds + ' s)');
        return;
      }
      changes.push({ track: target.name, remove: [], put });
      for (const key of put) pasted.push({ track: target.name, row: key.row });
    }
    sendEdit(changes, pasted, 'pasted ' + keyCount(pasted.length));
  }

  // ---------------------------------------------------------------- keys under the pointer

  function canvasPoint(canvas, event) {
    const box = canvas.getBoundingClientRect();
    return { x: event.clientX - box.left, y: event.clientY - box.top };
  }

  function laneAtY(y) {
    const index = Math.floor(y / laneHeight());
    return index >= 0 && index < model.tracks.length ? index : -1;
  }

  // The nearest key to a point of the canvas, within grabbing distance.
  function keyAt(x, y) {
    const index = laneAtY(y);
    if (index < 0) return null;
    const track = model.tracks[index];
    const width = document.getElementById('timeline').clientWidth;
    let best = null;
    let bestDistance = grabPixels;
    for (const key of track.keys) {
      const distance = Math.hypot(xAtTime(key.row / model.rowsPerSecond, width) - x, yOfValue(track, index, key.value) - y);
      if (distance <= bestDistance) {
        best = { track: track.name, row: key.row };
        bestDistance = distance;
      }
    }
    return best;
  }

  // The move a drag makes: every selected key the same number of rows (held
  // inside the production) and, in each lane, the same share of its height.
  function plannedMove() {
    const width = document.getElementById('timeline').clientWidth;
    const byTrack = selectionByTrack();
    let rowShift = Math.round(((drag.x - drag.startX) / width) * view.span * model.rowsPerSecond);
    for (const rows of byTrack.values()) {
      rowShift = Math.min(Math.max(rowShift, -rows[0]), lastRow() - rows[rows.length - 1]);
    }
    const pixels = drag.y - drag.startY;
    const changes = [];
    for (const [name, rows] of byTrack) {
      const track = trackByName(name);
      const valueShift = -pixels * valuePerPixel(track);
      const put = rows.map((row) => {
        const key = keyAtRow(track, row);
        return { row: row + rowShift, value: pixels === 0 ? key.value : roundValue(key.value + valueShift),
          interpolation: key.interpolation };
      });
      changes.push({ track: name, remove: rows, put });
    }
    return changes;
  }

  // While a move is dragged: each moved lane's keys as they would be.
  function dragPreview() {
    const preview = new Map();
    if (drag === null || drag.mode !== 'move' || !drag.moved) return preview;
    for (const change of drag.changes || plannedMove()) {
      preview.set(change.track, keysAfter(trackByName(change.track).keys, change));
    }
    return preview;
  }

  function draggedRowsOf(name) {
    const rows = new Set();
    const changes = drag && drag.mode === 'move' ? drag.changes || plannedMove() : [];
    for (const change of changes) if (change.track === name) for (const key of change.put) rows.add(key.row);
    return rows;
  }

  function dragBox(of) {
    return {
      left: Math.min(of.startX, of.x), right: Math.max(of.startX, of.x),
      top: Math.min(of.startY, of.y), bottom: Math.max(of.startY, of.y),
    };
  }

  function keysInBox(box) {
    const width = document.getElementById('timeline').clientWidth;
    const found = [];
    model.tracks.forEach((track, index) => {
      for (const key of track.keys) {
        const x = xAtTime(key.row / model.rowsPerSecond, width);
        const y = yOfValue(track, index, key.value);
        if (x >= box.left && x <= box.right && y >= box.top && y <= box.bottom) found.push({ track: track.name, row: key.row });
      }
    });
    return found;
  }

  function startDrag(canvas, event) {
    const at = canvasPoint(canvas, event);
    const hit = keyAt(at.x, at.y);
    const adding = event.shiftKey || event.ctrlKey || event.metaKey;
    drag = { mode: 'box', startX: at.x, startY: at.y, x: at.x, y: at.y, moved: false, adding, hit };
    if (hit === null) return;
    chooseLane(hit.track);
    const selected = editing.selection.has(selectionId(hit.track, hit.row));
    if (adding) toggleSelected(hit);
    else if (!selected) setSelection([hit]);
    drag.mode = editing.selection.has(selectionId(hit.track, hit.row)) ? 'move' : 'none';
  }

  function endDrag() {
    const ended = drag;
    if (ended.mode === 'move' && ended.moved) {
      ended.changes = plannedMove();
      const moved = [];
      for (const change of ended.changes) for (const key of change.put) moved.push({ track: change.track, row: key.row });
      const changed = ended.changes.some((change) => change.put.some((key, i) =>
        key.row !== change.remove[i] || key.value !== keyAtRow(trackByName(change.track), change.remove[i]).value));
      // The preview stays until the program has the move.
      const done = () => { if (drag === ended) drag = null; requestDraw(); };
      if (changed) sendEdit(ended.changes, moved, 'moved ' + keyCount(moved.length)).then(done);
      else done();
      return;
    }
    drag = null;
    if (ended.mode === 'box' && ended.moved) {
      const found = keysInBox(dragBox(ended));
      setSelection(ended.adding ? selectionList().concat(found) : found);
    } else if (ended.mode === 'box') {
      const index = laneAtY(ended.startY);
      if (index >= 0) chooseLane(model.tracks[index].name);
      if (!ended.adding) setSelection([]);
    } else if (ended.mode === 'move' && !ended.adding) {
      setSelection([ended.hit]);
    }
    requestDraw();
  }

  function listenToKeysOnCanvas() {
    const canvas = document.getElementById('timeline');
    canvas.addEventListener('pointerdown', (event) => {
      if (!editAllowed() || event.button !== 0) return;
      canvas.setPointerCapture(event.pointerId);
      startDrag(canvas, event);
    });
    // The release's own position counts too: moves just before it may come
    // coalesced into it.
    const follow = (event) => {
      const at = canvasPoint(canvas, event);
      drag.x = at.x;
      drag.y = at.y;
      if (Math.hypot(drag.x - drag.startX, drag.y - drag.startY) >= dragPixels) drag.moved = true;
    };
    canvas.addEventListener('pointermove', (event) => {
      if (drag === null || drag.changes) {
        const at = canvasPoint(canvas, event);
        canvas.classList.toggle('over-key', editAllowed() && keyAt(at.x, at.y) !== null);
        return;
      }
      follow(event);
      requestDraw();
    });
    canvas.addEventListener('pointerup', (event) => {
      if (drag === null || drag.changes) return;
      follow(event);
      endDrag();
    });
    canvas.addEventListener('pointercancel', () => {
      drag = null;
      requestDraw();
    });
    // A double click on a lane puts a key there, at the row and value under
    // the pointer.
    canvas.addEventListener('dblclick', (event) => {
      if (!editAllowed()) return;
      const at = canvasPoint(canvas, event);
      const index = laneAtY(at.y);
      if (index < 0 || keyAt(at.x, at.y) !== null) return;
      const track = model.tracks[index];
      const row = rowAtSeconds(timeAtX(at.x, canvas.clientWidth));
      const share = (at.y - index * laneHeight() - lanePad) / (laneHeight() - 2 * lanePad);
      chooseLane(track.name);
      addKey(track.name, row, track.high - share * (track.high - track.low));
    });
  }

  // ---------------------------------------------------------------- the edit panel

  function showEditState(state) {
    const allowed = editAllowed();
    const panel = document.getElementById('edit-panel');
    panel.hidden = !editingPresent();
    panel.classList.toggle('off', !allowed);
    document.getElementById('timeline').classList.toggle('editable', allowed);
    if (panel.hidden) return;
    const edit = state.edit;
    if (edit.editable !== editing.shownEditable) {
      editing.shownEditable = edit.editable;
      showSelection();
    }
    document.getElementById('edit-unsaved').hidden = !edit.unsaved;
    showConflict(edit.conflict);
    document.getElementById('edit-undo').classList.toggle('idle', !edit.canUndo);
    document.getElementById('edit-redo').classList.toggle('idle', !edit.canRedo);
    document.getElementById('edit-save').classList.toggle('idle', !edit.unsaved);
    if (edit.message !== editing.serverMessage) {
      editing.serverMessage = edit.message;
      if (edit.message) showEditMessage(edit.message);
    }
  }

  // The banner takes the reload button while the text on disk is newer than
  // the edits: loading it is the way on.
  function showConflict(conflict) {
    const banner = document.getElementById('edit-conflict');
    const button = document.getElementById('edit-reload');
    const home = conflict ? banner : document.querySelector('.edit-buttons');
    banner.hidden = !conflict;
    if (button.parentElement === home) return;
    home.appendChild(button);
    button.textContent = conflict ? 'Load the new text' : 'reload';
    button.classList.toggle('primary', conflict);
  }

  function typingInto(target) {
    return target instanceof HTMLInputElement || target instanceof HTMLSelectElement ||
      target instanceof HTMLTextAreaElement;
  }

  // The key for an edit shortcut, or null.
  function editShortcut(event) {
    const control = event.ctrlKey || event.metaKey;
    const key = event.key.toLowerCase();
    if (control && key === 's') return save;
    if (typingInto(event.target) || event.altKey) return null;
    if (control && key === 'z') return event.shiftKey ? redo : undo;
    if (control && key === 'y') return redo;
    // Without keys to copy or paste, the browser's own copy and paste.
    if (control && key === 'c') return editing.selection.size ? copySelection : null;
    if (control && key === 'v') return editing.clipboard ? paste : null;
    if (!control && (event.key === 'Delete' || event.key === 'Backspace')) return deleteSelection;
    if (!control && event.key === 'Escape') return () => setSelection([]);
    return null;
  }

  function listenToEditing() {
    const buttons = {
      'edit-apply': applyPanel,
      'edit-add': addAtPlayHead,
      'edit-delete': deleteSelection,
      'edit-copy': copySelection,
      'edit-paste': paste,
      'edit-undo': undo,
      'edit-redo': redo,
      'edit-save': save,
      'edit-reload': reload,
    };
    for (const [id, action] of Object.entries(buttons)) {
      // Reloading is also the way to editing when the text could not be read.
      const allowed = action === reload ? editingPresent : editAllowed;
      document.getElementById(id).addEventListener('click', (event) => {
        event.currentTarget.blur();
        if (allowed()) action();
      });
    }
    document.getElementById('edit-value').addEventListener('keydown', (event) => {
      if (event.key === 'Enter') applyPanel();
    });
    document.addEventListener('keydown', (event) => {
      const action = editAllowed() ? editShortcut(event) : null;
      if (action === null) return;
      event.preventDefault();
      action();
    });
    // Leaving with edits the program has not saved asks first.
    window.addEventListener('beforeunload', (event) => {
      const edit = model.state && model.state.edit;
      if (!edit || !edit.unsaved) return;
      event.preventDefault();
      event.returnValue = '';
    });
  }

  // For the browser test: where a key is drawn, in client pixels (null when
  // it is not in view), and the selected keys.
  function keyScreenPosition(name, row) {
    const index = laneIndex(name);
    const track = model.tracks[index];
    const key = track && keyAtRow(track, row);
    if (!key) return null;
    const canvas = document.getElementById('timeline');
    const x = xAtTime(row / model.rowsPerSecond, canvas.clientWidth);
    if (x < 0 || x > canvas.clientWidth) return null;
    const box = canvas.getBoundingClientRect();
    return { x: box.left + x, y: box.top + yOfValue(track, index, key.value) };
  }

  // ---------------------------------------------------------------- the live stream

  const reconnectMilliseconds = 2000;

  // A stream refused for its token looks like any lost connection; asking
  // once tells the two apart.
  async function explainRefusal() {
    try {
      const response = await fetch('/api/state', { headers: authorised({}), cache: 'no-store' });
      if (response.status === 403) {
        showMessage('the program refused this page: open it with the address the program printed, token included');
      }
    } catch (error) {
      // The program is away; the disconnected mark says so.
    }
  }

  function connect() {
    const connection = document.getElementById('connection');
    const showConnected = (live) => {
      connection.textContent = live ? 'live' : 'disconnected';
      connection.classList.toggle('pill-live', live);
      connection.classList.toggle('pill-down', !live);
    };
    const events = new EventSource('/api/events' + (token ? '?token=' + encodeURIComponent(token) : ''));
    events.addEventListener('open', () => {
      showConnected(true);
      showMessage('');
      // The program may have been started again meanwhile, its tracks (and
      // their edit revisions) with it.
      model.editRevision = null;
      loadTracks();
    });
    events.addEventListener('error', () => {
      showConnected(false);
      explainRefusal();
      // A refused stream (an error status) is not retried by the browser.
      if (events.readyState === EventSource.CLOSED) window.setTimeout(connect, reconnectMilliseconds);
    });
    events.addEventListener('state', (event) => {
      showConnected(true);
      showState(JSON.parse(event.data));
    });
    events.addEventListener('tracks', () => loadTracks());
  }

  function start() {
    listenToTransport();
    listenToTimeline();
    listenToEditing();
    clampView();
    loadTracks();
    connect();
    requestDraw();
  }

  // For checks from outside (the browser test): the value a lane shows,
  // where a key is drawn and what is selected.
  window.zarmunConsole = { valueAt };
  window.consoleTimeline = { keyScreenPosition, selection: selectionList };

  start();
})();
