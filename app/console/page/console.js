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

  async function sendCommand(command) {
    try {
      const response = await fetch('/api/command', {
        method: 'POST',
        headers: authorised({ 'Content-Type': 'application/json' }),
        body: JSON.stringify(command),
      });
      if (response.ok) {
        showMessage('');
      } else {
        const answer = await response.json().catch(() => ({}));
        showMessage(answer.error || 'the program refused: ' + response.status);
      }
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
    tracks: [],          // {name, keys: [{row, value, interpolation}], low, high}
    tracksVersion: -1,
    lengthSeconds: 122,
    rowsPerSecond: 10,
    fetchingTracks: false,
    tracksWanted: false,
  };

  function trackFromJson(track) {
    const keys = track.keys.map((key) => ({
      row: key.row,
      value: Math.fround(key.value), // the program keeps binary32 values
      interpolation: key.interpolation in interpolationNumbers ? interpolationNumbers[key.interpolation] : -1,
    }));
    let low = Infinity;
    let high = -Infinity;
    for (const key of keys) {
      low = Math.min(low, key.value);
      high = Math.max(high, key.value);
    }
    if (keys.length === 0) { low = 0; high = 0; }
    if (high - low < 1e-6) { low -= 0.5; high += 0.5; }
    return { name: track.name, keys, low, high };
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
        model.tracks = answer.tracks.map(trackFromJson);
        model.tracksVersion = answer.version;
        buildLaneNames();
        clampView();
        document.getElementById('timeline').dataset.tracksVersion = String(answer.version);
        document.getElementById('tracks-note').textContent = 'tracks v' + answer.version;
        requestDraw();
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
    if (state.tracksVersion !== model.tracksVersion && !model.fetchingTracks) loadTracks();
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
    if (!view.follow) return;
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

  function drawRuler() {
    const { context, width, height } = sizeCanvas(document.getElementById('ruler'), cssPixels('--ruler-height'));
    context.clearRect(0, 0, width, height);
    context.fillStyle = '#10131b';
    context.fillRect(0, 0, width, height);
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

  // Marks shrink where keys crowd together, so the curve stays visible.
  function keyMarkSize(keys, width) {
    let closest = Infinity;
    for (let i = 1; i < keys.length; i += 1) {
      closest = Math.min(closest, keys[i].row - keys[i - 1].row);
    }
    const pixels = (closest / model.rowsPerSecond / view.span) * width;
    return Math.max(2, Math.min(5, pixels / 2.5));
  }

  function drawLane(context, track, index, top, height, width) {
    context.fillStyle = index % 2 === 0 ? '#131722' : '#171c28';
    context.fillRect(0, top, width, height);
    const pad = 4;
    const yOf = (value) => top + pad + (1 - (value - track.low) / (track.high - track.low)) * (height - 2 * pad);
    const colour = laneColours[index % laneColours.length];
    context.strokeStyle = colour;
    context.lineWidth = 1.6;
    context.beginPath();
    for (let x = 0; x <= width; x += 1) {
      const value = evaluateTrack(track.keys, timeAtX(x, width) * model.rowsPerSecond);
      if (x === 0) context.moveTo(x, yOf(value));
      else context.lineTo(x, yOf(value));
    }
    context.stroke();
    context.fillStyle = colour;
    context.strokeStyle = '#0b0d12';
    context.lineWidth = 1;
    const size = keyMarkSize(track.keys, width);
    for (const key of track.keys) {
      const x = xAtTime(key.row / model.rowsPerSecond, width);
      if (x < -size || x > width + size) continue;
      const y = yOf(key.value);
      context.beginPath();
      context.moveTo(x, y - size);
      context.lineTo(x + size, y);
      context.lineTo(x, y + size);
      context.lineTo(x - size, y);
      context.closePath();
      context.fill();
      context.stroke();
    }
  }

  function drawTimeline() {
    const lane = laneHeight();
    const { context, width, height } = sizeCanvas(document.getElementById('timeline'),
      Math.max(1, model.tracks.length) * lane);
    context.clearRect(0, 0, width, height);
    model.tracks.forEach((track, index) => drawLane(context, track, index, index * lane, lane, width));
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

  // The time under the pointer on the ruler, to the nearest row (the finest
  // step the tracks have).
  function seekTarget(ruler, event) {
    const seconds = timeAtX(event.clientX - ruler.getBoundingClientRect().left, ruler.clientWidth);
    const row = Math.round(seconds * model.rowsPerSecond);
    return Math.min(Math.max(row / model.rowsPerSecond, 0), model.lengthSeconds);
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
    ruler.addEventListener('pointermove', (event) => {
      if (!transportAllowed()) return;
      hoverSeconds = seekTarget(ruler, event);
      requestDraw();
    });
    ruler.addEventListener('pointerleave', () => {
      hoverSeconds = null;
      requestDraw();
    });
    ruler.addEventListener('click', (event) => {
      if (transportAllowed()) sendCommand({ command: 'seek_to', seconds: seekTarget(ruler, event) });
    });
    window.addEventListener('resize', requestDraw);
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
      // The program may have been started again meanwhile, its tracks with it.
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
    clampView();
    loadTracks();
    connect();
    requestDraw();
  }

  // For checks from outside (the browser test): the value a lane shows.
  window.zarmunConsole = { valueAt };

  start();
})();
