// The page: reads the observation file the observer drops or picks, has the
// converter's core convert it in a worker and shows the first result lines
// as soon as they are there, then has the core review it in two workers
// side by side (each row's line number and what to check) and shows the result lines
// beside the observation lines they come from, takes the estimates typed for
// the lines with a lone V (kept on this computer for the next time the same
// night is loaded), and saves the result file.
//
// Nothing here converts: the core (varkon-core.js, the converter compiled to
// WebAssembly) writes every byte of the result and judges every typed
// estimate. The page only shows what it gets and puts the written estimates
// in where the lone V stands. What the core hands over, field by field, is
// the table VARKON_PROTOCOL (web/core/protocol.js).
'use strict';

(function () {
  /* global VARKON_PROTOCOL, VARKON_CORE_SOURCE */
  // ---------------------------------------------------------------------
  // The workers. This function is never called in the page: its text, behind
  // the core's text, is the script of both workers (a worker started from a
  // Blob URL, since a page opened from a folder may not start one from a
  // file), each with a core of its own: the converting worker reads the
  // file, converts its start alone for the first lines, then converts the
  // whole file and hands out the events the review needs in batches as they
  // fill; the page passes each on to the reviewing worker, which works out
  // the findings from them meanwhile and hands the review to the page. (A
  // channel between the two workers would spare the page the passing on,
  // but Firefox copies what goes through one, the conversion waiting for
  // it: 60 to 90 ms on a night of 100,000 rows, where passing each batch on
  // costs the page's thread a fraction of a millisecond.) The
  // messages, each with the id of the file's request:
  //   page to converter        open {file or bytes}
  //   converter to page        first {result, entries, convertMilliseconds},
  //                            batch {first, bytes, fileBytes, readMilliseconds, started},
  //                            fingerprint {fingerprint}
  //   page to reviewer         latest (batches of earlier files are let go), batch, typed {text}
  //   reviewer to page         reviewed {...the review}, typed {written, notes}
  //   either to page           failed {message, name}
  function coreWorker() {
    /* global createVarkonCore */
    const P = VARKON_PROTOCOL;
    const OUT = P.outputs.index;
    // The first lines are converted from the file's start, cut at a line
    // end: the result lines of a file's start are the first result lines of
    // the whole file but for the last one (a row that is the start's last
    // line takes its estimate from its own columns, where the whole file
    // may give it the next line's), so they can be shown before the whole
    // file is read and converted.
    const FIRST_BYTES = 128 * 1024;
    // The size of a batch of the conversion's events: a message to the
    // reviewing worker each.
    const BATCH_BYTES = 256 * 1024;
    let core = null;
    const ready = createVarkonCore().then(function (module) { core = module; });
    let latest = 0;  // the file last asked for: work on an earlier one is let go
    let queue = Promise.resolve();
    let reviewing = 0;  // the file whose batches the reviewer is fed

    // The time on a clock both workers share.
    function now() { return performance.timeOrigin + performance.now(); }

    function output(what) {
      const at = core._varkon_web_output(what);
      return core.HEAPU8.slice(at, at + core._varkon_web_output_size(what));
    }

    function numbers(what) { return new Float64Array(output(what).buffer); }

    // Bytes as a text of one character per byte: columns stay columns.
    function latin1(bytes) {
      let text = '';
      for (let i = 0; i < bytes.length; i += 8192) {
        text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
      }
      return text;
    }

    function give(bytes) {
      const at = core._varkon_web_input(bytes.length);
      core.HEAPU8.set(bytes, at);
    }

    // The program's conversion of `bytes`: its result, and where its lines are.
    function convert(bytes) {
      give(bytes);
      core._varkon_web_convert();
      const n = numbers(OUT.conversion_numbers);
      return {
        stopped: n[P.conversion_number.index.stopped] === 1,
        result: output(OUT.result),
        entries: numbers(OUT.result_entries),
      };
    }

    // The whole file converted, its events sent to the reviewer batch by
    // batch as the core hands them out; then its fingerprint to the page.
    function relay(id, bytes, readMilliseconds, post) {
      const started = now();
      let first = true;
      core.varkonBatch = function (view) {
        const batch = view.slice();
        post({ kind: 'batch', id: id, first: first, bytes: batch.buffer, fileBytes: bytes.length,
          readMilliseconds: readMilliseconds, started: started }, [batch.buffer]);
        first = false;
      };
      give(bytes);
      core._varkon_web_relay(BATCH_BYTES);
      core.varkonBatch = null;
      core._varkon_web_fingerprint();
      const n = numbers(OUT.relay_numbers);
      const half = function (name) {
        return (n[P.relay_number.index[name]] >>> 0).toString(16).padStart(8, '0');
      };
      post({ kind: 'fingerprint', id: id, fingerprint: half('fingerprint_high') + half('fingerprint_low') });
    }

    function integers(what) { return new Int32Array(output(what).buffer); }

    // A finding as the page shows it: its message and what to do, as sentences.
    function sentence(text, hint) {
      const upper = function (words) { return words.charAt(0).toUpperCase() + words.slice(1); };
      return upper(text) + '.' + (hint === '' ? '' : ' ' + upper(hint) + '.');
    }

    // The review's reply, from the outputs of the review just finished: what
    // the page looks up in it (where each entry's findings begin, the entries
    // of the table, those with a lone V to type and those with warnings, the
    // entries of each kind of finding, the findings on the whole file and the
    // stop) is worked out in the core as the review comes, so the page's own
    // thread only shows it.
    function review() {
      const F = P.finding.index, FS = P.finding.size, N = P.number.index, G = P.group.index;
      const reply = {
        numbers: numbers(OUT.numbers),
        entries: numbers(OUT.entries),
        findings: numbers(OUT.findings),
        texts: output(OUT.texts),
        lines: output(OUT.lines),
        report: latin1(output(OUT.report)),
        firstFinding: integers(OUT.first_finding),
        shown: integers(OUT.shown),
        lone: integers(OUT.lone),
        warned: integers(OUT.warned),
        groupEntries: integers(OUT.group_entries),
        groups: {},
        groupCounts: {},
      };
      const findingText = function (f) {
        const at = f * FS, findings = reply.findings;
        const words = function (start, size) {
          return latin1(reply.texts.subarray(findings[at + start], findings[at + start] + findings[at + size]));
        };
        return sentence(words(F.text_start, F.text_size), words(F.hint_start, F.hint_size));
      };
      const table = numbers(OUT.group_table);
      P.finding_kinds.names.forEach(function (kind, k) {
        const size = table[k * P.group.size + G.size];
        if (size === 0) return;
        const start = table[k * P.group.size + G.start];
        reply.groups[kind] = reply.groupEntries.subarray(start, start + size);
        reply.groupCounts[kind] = table[k * P.group.size + G.findings];
      });
      reply.wholeFile = Array.from(integers(OUT.whole_file_findings), function (f) {
        return { kind: P.finding_kinds.names[reply.findings[f * FS + F.kind]], text: findingText(f) };
      });
      reply.stopEntry = reply.numbers[N.stop_entry];
      const stop = reply.numbers[N.stop_finding];
      reply.stopText = stop >= 0 ? findingText(stop) : '';
      return reply;
    }

    // What a typed estimate is written as, and what that drops or changes.
    function typed(text) {
      const bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i) & 0xff;
      const at = core._malloc(bytes.length + 1);
      core.HEAPU8.set(bytes, at);
      core._varkon_web_typed(at, bytes.length);
      core._free(at);
      const all = output(OUT.typed);
      const counts = new Float64Array(all.buffer, 0, P.typed_number.size);
      const words = latin1(all.subarray(P.typed_number.size * 8)).split('\n');
      const size = counts[P.typed_number.index.written_size];
      return { written: words[0].slice(0, size), notes: words.slice(1, 1 + counts[P.typed_number.index.findings]) };
    }

    // The start of a file, cut after its last line end.
    function wholeLines(bytes) {
      let end = bytes.lastIndexOf(10);
      if (end < 0) {
        end = bytes.lastIndexOf(13);
        if (end === bytes.length - 1) end = bytes.lastIndexOf(13, end - 1);
      }
      return bytes.subarray(0, end + 1);
    }

    // The file as the page hands it over: the file itself, or its bytes
    // (where the worker cannot read it).
    function reader(request) {
      if (request.file) {
        return {
          size: request.file.size,
          start: function () { return request.file.slice(0, FIRST_BYTES).arrayBuffer(); },
          whole: function () { return request.file.arrayBuffer(); },
        };
      }
      return {
        size: request.bytes.byteLength,
        start: function () { return Promise.resolve(request.bytes.slice(0, FIRST_BYTES)); },
        whole: function () { return Promise.resolve(request.bytes); },
      };
    }

    function open(request, post) {
      const file = reader(request);
      const started = now();
      // The whole file is read while its start converts.
      const whole = file.whole();
      whole.catch(function () {});  // a file that cannot be read is told below
      let read = Promise.resolve();
      if (file.size > FIRST_BYTES) {
        read = file.start().then(function (buffer) {
          if (request.id !== latest) return;
          const converting = now();
          const first = convert(wholeLines(new Uint8Array(buffer)));
          // A stop in the file's start comes with the review.
          if (!first.stopped && first.entries.length > P.entry.size) {
            const entries = first.entries.slice(0, first.entries.length - P.entry.size);
            const last = first.entries.length - P.entry.size;
            const result = first.result.slice(0, first.entries[last + P.entry.index.result_start]);
            post({ kind: 'first', id: request.id, result: result, entries: entries,
              convertMilliseconds: now() - converting }, [result.buffer, entries.buffer]);
          }
        });
      }
      return read.then(function () {
        return request.id === latest ? whole : null;
      }).then(function (buffer) {
        if (buffer === null || request.id !== latest) return;
        relay(request.id, new Uint8Array(buffer), now() - started, post);
      });
    }

    // A batch of the conversion's events for the review; the review to the
    // page once its last batch is in.
    function reviewBatch(message, post) {
      if (message.id < latest) return;  // a file let go since
      if (message.first) {
        core._varkon_web_review_start(message.fileBytes);
        reviewing = message.id;
      } else if (message.id !== reviewing) {
        return;
      }
      const bytes = new Uint8Array(message.bytes);
      // The room first: making it may grow the module's memory, which puts
      // a new HEAPU8 in place of the one taken before.
      const at = core._varkon_web_batch(bytes.length);
      core.HEAPU8.set(bytes, at);
      if (core._varkon_web_review_batch(bytes.length) !== 1) return;
      reviewing = 0;
      const reply = review();
      reply.kind = 'reviewed';
      reply.id = message.id;
      reply.readMilliseconds = message.readMilliseconds;
      reply.reviewMilliseconds = now() - message.started;
      post(reply, [reply.numbers, reply.entries, reply.findings, reply.texts, reply.lines, reply.firstFinding,
        reply.shown, reply.lone, reply.warned, reply.groupEntries].map(function (list) { return list.buffer; }));
    }

    const post = function (message, transfer) { self.postMessage(message, transfer || []); };

    // Each request in turn, once the core is ready.
    function take(request) {
      queue = queue.then(function () { return ready; }).then(function () {
        if (request.kind === 'open') return open(request, post);
        if (request.kind === 'batch') return reviewBatch(request, post);
        if (request.kind === 'typed') {
          const reply = typed(request.text);
          post({ kind: 'typed', id: request.id, written: reply.written, notes: reply.notes });
        }
        return null;
      }).catch(function (error) {
        post({ kind: 'failed', id: request.id, message: String(error && error.message || error),
          name: String(error && error.name || '') });
      });
    }

    self.onmessage = function (event) {
      const request = event.data;
      if (request.kind === 'open' || request.kind === 'latest') latest = Math.max(latest, request.id);
      if (request.kind !== 'latest') take(request);
    };
  }

  // ---------------------------------------------------------------------
  // The core, in two workers; on the main thread where no worker can be made.
  function startCore() {
    const waiting = new Map();  // request id: its handler of replies
    let nextId = 1;
    let opened = [];  // the requests of the file asked for last: replies for an earlier one are let go
    let toConverter = null;
    let toReviewer = null;

    function settle(reply) {
      // The conversion's events, on to the review of the same file.
      if (reply.kind === 'batch') {
        if (waiting.has(reply.id)) toReviewer(reply, [reply.bytes]);
        return;
      }
      const handler = waiting.get(reply.id);
      if (handler) handler(reply);
    }

    const script = VARKON_CORE_SOURCE + '\n(' + coreWorker.toString() + ')();\n';
    try {
      const url = URL.createObjectURL(new Blob([script], { type: 'text/javascript' }));
      const start = function () {
        const worker = new Worker(url);
        worker.onmessage = function (event) { settle(event.data); };
        worker.onerror = function (event) {
          event.preventDefault();
          for (const [id, handler] of waiting) handler({ kind: 'failed', id: id, message: event.message });
        };
        return function (message, transfer) { worker.postMessage(message, transfer || []); };
      };
      toConverter = start();
      toReviewer = start();
    } catch (error) {
      // No worker: the same script twice on the main thread, its messages
      // passed by hand. The page then waits while a file converts.
      const start = function () {
        const scope = { postMessage: function (reply) { setTimeout(settle, 0, reply); } };
        new Function('self', script)(scope);
        return function (message) { scope.onmessage({ data: message }); };
      };
      toConverter = start();
      toReviewer = start();
    }

    function ask(post, message, handler, transfer) {
      message.id = nextId++;
      waiting.set(message.id, handler);
      post(message, transfer);
      return message.id;
    }

    return {
      // Replies 'first' (a large file's first lines), 'reviewed',
      // 'fingerprint' (after the review's batches, the file's) or 'failed'
      // to `handler`; a file asked for later makes the workers let this
      // one go.
      open: function (file, handler) {
        let retried = false;
        function send(message, transfer) {
          for (const id of opened) waiting.delete(id);
          const id = ask(toConverter, message, relay, transfer);
          toReviewer({ kind: 'latest', id: id });
          opened = [id];
        }
        // Some engines let a worker read no file the page was given: then
        // the page reads it and hands over its bytes.
        function relay(reply) {
          const unread = reply.kind === 'failed' && (reply.name === 'NotReadableError' || reply.name === 'NotFoundError');
          if (!unread || retried) {
            handler(reply);
            return;
          }
          retried = true;
          const mine = opened;
          file.arrayBuffer().then(function (buffer) {
            if (opened === mine) send({ kind: 'open', bytes: buffer }, [buffer]);
          }, function () { handler(reply); });
        }
        send({ kind: 'open', file: file });
      },
      typed: function (text) {
        return new Promise(function (resolve, reject) {
          const id = ask(toReviewer, { kind: 'typed', text: text }, function (reply) {
            waiting.delete(id);
            if (reply.kind === 'failed') reject(new Error(reply.message));
            else resolve(reply);
          });
        });
      },
    };
  }

  const core = startCore();
  const P = VARKON_PROTOCOL;
  const ENTRY = P.entry.index, ENTRY_SIZE = P.entry.size, EF = P.entry_flags;
  const FINDING = P.finding.index, FINDING_SIZE = P.finding.size, FF = P.finding_flags;
  const NUMBER = P.number.index;

  // ---------------------------------------------------------------------
  // The page's parts.
  const $ = function (id) { return document.getElementById(id); };
  const fileInput = $('file-input');
  const dropZone = $('drop-zone');
  const statusLine = $('status');
  const failureBox = $('failure');
  const noticeBox = $('notice');
  const reviewBox = $('review');
  const bar = $('save');
  const rowsBody = $('result-rows');
  const groupsBox = $('groups');
  const previousPage = $('previous-page');
  const nextPage = $('next-page');
  const pageLabel = $('page-label');
  const downloadButton = $('download');
  const copyButton = $('copy');
  const barNote = $('bar-note');

  // A page of the table: short enough that putting it on the screen never
  // holds up the page for long.
  const pageSize = 100;

  // What the kinds of findings are called on the page, as groups of lines.
  const kindNames = {
    lone_v: 'Lone V: estimate to type',
    estimate_changed: 'Estimate written otherwise than typed',
    not_a_number: 'Julian Date or magnitude that is no number',
    implausible_date: 'Date no observation can have',
    shifted_columns: 'Columns out of place',
    near_row: 'Line meant as an observation but not read as one',
    cut_line: 'Line longer than 255 characters',
    after_end_mark: 'Text after the end-of-file mark',
    stop: 'The line that stopped the conversion',
    not_text: 'Not plain text',
    no_rows: 'No observations',
    estimate_replaced: 'Estimate replaced by the next line\'s',
    estimate_too_far_down: 'Estimate one line too far down',
    tab: 'Tab in place of blanks',
    unknown_constellation: 'Constellation that is none of the 88',
    empty_constellation: 'Star without its constellation',
    star_field_without_blank: 'Star name run into its constellation',
    not_ascii: 'Letters the result cannot carry',
    short_row: 'Observation line too short',
    repeated_row: 'Observation given twice',
    date_far_from_night: 'Date far from the night\'s',
    utf16_file: 'Saved as UTF-16',
    binary_file: 'Not a text file',
    other: 'Other things to check',
  };

  // The night on the page: its conversion, then its review, the typed estimates.
  let night = null;
  let firstShown = 0;
  let group = 'all';

  function latin1(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 8192) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    }
    return text;
  }

  // A finding as the page shows it: its message and what to do, as sentences.
  function sentence(text, hint) {
    return upper(text) + '.' + (hint === '' ? '' : ' ' + upper(hint) + '.');
  }

  function upper(words) { return words.charAt(0).toUpperCase() + words.slice(1); }

  function plural(count, one, many) { return count + ' ' + (count === 1 ? one : many); }

  // ---------------------------------------------------------------------
  // The entries: one per observation row, and, once reviewed, one per other
  // line that has findings of its own, in the order of the file.
  function field(entry, name) { return night.entries[ENTRY_SIZE * entry + ENTRY[name]]; }
  function lineNumber(entry) { return field(entry, 'line'); }
  function flags(entry) { return field(entry, 'flags'); }
  function isLone(entry) { return (flags(entry) & EF.lone_v) !== 0; }
  function isRow(entry) { return (flags(entry) & EF.is_row) !== 0; }

  // A finding's message or hint, from the findings' texts.
  function words(at, what) {
    const start = night.findings[at + FINDING[what + '_start']];
    return latin1(night.texts.subarray(start, start + night.findings[at + FINDING[what + '_size']]));
  }

  // The findings of the entry on its own line.
  function findingsOf(entry) {
    const list = [];
    if (night.firstFinding === null) return list;
    for (let f = night.firstFinding[entry]; f < night.firstFinding[entry + 1]; f++) {
      const at = FINDING_SIZE * f;
      const bits = night.findings[at + FINDING.flags];
      if (bits & FF.whole_file) continue;
      list.push({
        kind: P.finding_kinds.names[night.findings[at + FINDING.kind]],
        toComplete: (bits & FF.to_complete) !== 0,
        text: sentence(words(at, 'text'), words(at, 'hint')),
      });
    }
    return list;
  }

  // The entry's result line without its CR LF.
  function lineText(entry) {
    const at = field(entry, 'result_start');
    return latin1(night.lines.subarray(at, at + field(entry, 'result_size')));
  }

  // A lone V stands before the row's mark, the line's last character.
  function completedText(entry, text) {
    const completion = night.completions.get(entry);
    if (completion === undefined) return text;
    return text.slice(0, text.length - 2) + completion.written + text.slice(text.length - 1);
  }

  function showStatus(text) { statusLine.textContent = text; }

  // ---------------------------------------------------------------------
  // The estimates typed, kept on this computer (the page's own storage,
  // never sent anywhere) under the file's name and a fingerprint of its
  // bytes, by the observation line they complete.
  function storageKey() {
    return 'varkon estimates\n' + night.name + '\n' + night.size + '\n' + night.fingerprint;
  }

  function storage() {
    try { return window.localStorage; } catch (error) { return null; }
  }

  function keptEstimates() {
    const store = storage();
    if (!store || !night.fingerprint) return {};
    try { return JSON.parse(store.getItem(storageKey()) || '{}').estimates || {}; } catch (error) { return {}; }
  }

  function keepEstimates() {
    const store = storage();
    if (!store || !night.fingerprint) return;
    const estimates = {};
    for (const [entry, text] of night.typed) if (text !== '') estimates[lineNumber(entry)] = text;
    try {
      if (Object.keys(estimates).length === 0) store.removeItem(storageKey());
      else store.setItem(storageKey(), JSON.stringify({ estimates: estimates }));
      night.keptHere = true;
    } catch (error) {
      night.keptHere = false;
    }
  }

  function typedCount() {
    let count = 0;
    for (const text of night.typed.values()) if (text !== '') count++;
    return count;
  }

  // Typed since the last download or copy.
  function unsaved() { return night !== null && night.unsaved && typedCount() > 0; }

  window.addEventListener('beforeunload', function (event) {
    if (!unsaved()) return;
    event.preventDefault();
    event.returnValue = '';
  });

  // ---------------------------------------------------------------------
  // Reading and reviewing a file. A large file's first lines are shown as
  // soon as its start is converted, then the review with the whole result.
  // The times go into the status line's data (and the details): to the
  // first lines and to the review shown.
  function takeFile(file) {
    if (!file) return;
    if (unsaved() && !window.confirm(
      (typedCount() === 1 ? 'The estimate typed for ' + night.name + ' is not in a downloaded file yet. ' +
        'It stays kept on this computer and comes back'
        : 'The ' + typedCount() + ' estimates typed for ' + night.name + ' are not in a downloaded file ' +
        'yet. They stay kept on this computer and come back') +
      ' when you load ' + night.name + ' again. Load ' + file.name + ' now?')) {
      letGo(file);
      return;
    }
    const started = performance.now();
    const timing = statusLine.dataset;
    for (const key of Object.keys(timing)) delete timing[key];
    showStatus('Converting ' + file.name + '…');
    // What the page's tests wait for: the first lines, the review, each
    // counted once it is all on the screen.
    const count = function (what) {
      document.body.dataset[what] = String(Number(document.body.dataset[what] || 0) + 1);
    };
    // The review is shown with the file's fingerprint, by which the
    // estimates typed for it are kept: each comes from a worker of its own,
    // whichever first, and no estimate can be typed before the review is
    // on the screen.
    let reviewed = null;
    let fingerprint = null;
    const showReviewed = function (reply) {
      letGo(file);
      const showing = performance.now();
      showNight(file, reply, fingerprint);
      timing.reviewShowMs = (performance.now() - showing).toFixed(2);
      timing.readMs = reply.readMilliseconds.toFixed(2);
      timing.reviewMs = reply.reviewMilliseconds.toFixed(2);
      timing.totalMs = (performance.now() - started).toFixed(2);
      const firstLines = !timing.shownMs;
      if (firstLines) timing.shownMs = timing.totalMs;
      showDetails();
      Promise.all([tableShown, restoreEstimates()]).then(function () {
        if (firstLines) count('converted');
        count('conversions');
      });
    };
    core.open(file, function (reply) {
      if (reply.kind === 'fingerprint') {
        fingerprint = reply.fingerprint;
        if (reviewed !== null) showReviewed(reviewed);
      } else if (reply.kind === 'first') {
        showConverted(file, reply);
        timing.shownMs = (performance.now() - started).toFixed(2);
        timing.convertMs = reply.convertMilliseconds.toFixed(2);
        tableShown.then(function () { count('converted'); });
      } else if (reply.kind === 'reviewed') {
        reviewed = reply;
        if (fingerprint !== null) showReviewed(reviewed);
      } else if (reply.kind === 'failed') {
        letGo(file);
        const changed = reply.name === 'NotReadableError' || reply.name === 'NotFoundError';
        showStatus(changed
          ? 'The file ' + file.name + ' could not be read: it was changed or moved since it was ' +
            'chosen. Choose it again.'
          : 'This browser could not finish converting ' + file.name + '. Open the page in another ' +
            'browser, or convert the file with the varkon program.');
        $('details-text').textContent = 'What the browser said: ' + reply.message;
        $('details').hidden = false;
      }
    });
  }

  function newNight(file, entries, lines) {
    return {
      name: file.name,
      size: file.size,
      fingerprint: '',
      phase: 'first',
      numbers: null,
      entries: entries,
      count: entries.length / ENTRY_SIZE,
      lines: lines,
      result: null,  // the result file as the program leaves it
      stopped: false,
      report: '',
      findings: null,
      texts: null,  // the findings' texts, as bytes
      firstFinding: null,  // where each entry's findings begin
      wholeFile: [],
      groups: {},  // a kind's name: its entries
      groupCounts: {},
      shown: [],
      lone: [],
      warned: [],
      stopEntry: -1,
      stopText: '',
      completions: new Map(),  // entry: { written, notes }
      typed: new Map(),        // entry: the text typed
      judged: new Map(),       // entry: why the text typed is not taken
      unsaved: false,
      keptHere: false,
    };
  }

  // A large file's first lines, converted from its start, without line
  // numbers or findings yet.
  function showConverted(file, reply) {
    night = newNight(file, reply.entries, reply.result);
    night.shown = new Int32Array(night.count);
    for (let entry = 0; entry < night.count; entry++) night.shown[entry] = entry;
    firstShown = 0;
    group = 'all';
    showAll();
  }

  function showNight(file, reply, fingerprint) {
    night = newNight(file, reply.entries, reply.lines);
    night.phase = 'reviewed';
    night.fingerprint = fingerprint;
    night.numbers = reply.numbers;
    night.stopped = reply.numbers[NUMBER.stopped] === 1;
    // The result file the program leaves, when the lines are all of it.
    night.result = !night.stopped && reply.numbers[NUMBER.result_is_lines] === 1 ? reply.lines : null;
    night.report = reply.report;
    for (const key of ['findings', 'texts', 'firstFinding', 'wholeFile', 'groups', 'groupCounts', 'shown',
      'lone', 'warned', 'stopEntry', 'stopText']) {
      night[key] = reply[key];
    }
    firstShown = 0;
    group = 'all';
    showAll();
  }

  // The estimates kept for this night, typed into their fields again, and
  // their rows shown judged.
  function restoreEstimates() {
    const kept = keptEstimates();
    if (Object.keys(kept).length === 0) return Promise.resolve();
    const current = night;
    const judging = [];
    for (const entry of night.lone) {
      const text = kept[lineNumber(entry)];
      if (typeof text !== 'string' || text === '' || night.typed.get(entry)) continue;
      night.typed.set(entry, text);
      const input = document.getElementById('estimate-' + entry);
      if (input) input.value = text;
      // One the core could not judge stays typed, as it was left.
      judging.push(judgeEstimate(entry).then(function () {
        if (night === current) refreshEntry(entry);
      }, function () {}));
    }
    showBar();
    if (judging.length > 0) {
      barNote.textContent = plural(judging.length, 'estimate', 'estimates') +
        ' typed before for this night, kept on this computer, put back.';
    }
    return Promise.all(judging);
  }

  function showAll() {
    showSummary();
    showFailure();
    showNotice();
    showGroups();
    showTable(true);
    showBar();
  }

  function canSave() {
    return night !== null && night.phase === 'reviewed' && night.result !== null && night.result.length > 0;
  }

  // The counts, in one place: rows and result lines (the lines shown; after
  // a stop the lines converted before it), lone V and warnings.
  function resultLines() {
    let count = 0;
    for (let entry = 0; entry < night.count; entry++) if ((flags(entry) & EF.converted) && isRow(entry)) count++;
    return count;
  }

  function showSummary() {
    let text = night.name + ': ';
    if (night.phase === 'first') {
      text += 'converting; the first lines are shown.';
    } else if (night.numbers[NUMBER.rows] === 0) {
      text += 'no observation in this file.';
    } else {
      // After a stop the result file keeps fewer lines than were converted
      // (the stop below tells how many): no count of result lines here.
      const rows = night.numbers[NUMBER.rows];
      text += plural(rows, 'row', 'rows') + ', ' + (night.stopped
        ? 'the conversion stopped' + (night.stopEntry >= 0 ? ' at line ' + lineNumber(night.stopEntry) : '')
        : plural(resultLines(), 'result line', 'result lines') + ', ' +
          plural(night.lone.length, 'line', 'lines') + ' to complete by hand') +
        ', ' + plural(night.warned.length, 'line', 'lines') + ' to check.';
    }
    showStatus(text);
    reviewBox.hidden = night.count === 0 || (night.phase === 'reviewed' && night.numbers[NUMBER.rows] === 0);
    $('table-part').hidden = night.shown.length === 0;
    const legend = $('legend');
    legend.hidden = night.phase !== 'reviewed' || night.lone.length === 0;
  }

  function showFailure() {
    let heading = 'The conversion stopped';
    let text = null;
    const link = $('failure-link');
    link.hidden = true;
    if (night.stopped) {
      text = night.stopText !== ''
        ? 'At line ' + lineNumber(night.stopEntry) + ' of your file: ' + night.stopText
        : 'The conversion stopped at a row of your file; the review names it in a moment.';
      if (night.stopEntry >= 0) {
        link.hidden = false;
        link.href = '#entry-' + night.stopEntry;
        link.textContent = 'Go to line ' + lineNumber(night.stopEntry);
      }
    } else if (night.phase === 'reviewed' && night.numbers[NUMBER.rows] === 0) {
      heading = 'Nothing to convert';
      text = night.name + ' holds no observation row, so nothing was converted.';
    } else if (night.phase === 'reviewed' && night.numbers[NUMBER.rows] > 0 && night.result === null) {
      text = 'The page could not put the result file together from the converted lines. ' +
        'Convert this file with the varkon program instead, and please report the problem.';
    }
    failureBox.hidden = text === null;
    if (text === null) return;
    $('failure-heading').textContent = heading;
    $('failure-text').textContent = text;
    // The program's own report, where it printed one.
    const reportLine = $('failure-report-line');
    reportLine.hidden = night.report === '';
    if (night.report !== '') {
      const report = document.createElement('samp');
      report.id = 'failure-report';
      report.textContent = night.report;
      reportLine.replaceChildren('What the varkon program reports: ', report);
    }
    $('failure-again').textContent = night.stopped
      ? 'Correct that line in your observation file, then convert it again:'
      : 'Choose the .sum file of your night:';
    $('convert-again').textContent = night.stopped ? 'Convert again' : 'Choose another file';
  }

  // What the review says of the whole file (a file that is no text, or no
  // observation summary), in its words.
  function showNotice() {
    // With nothing converted they go into the box that says so.
    const nothing = night.phase === 'reviewed' && night.numbers[NUMBER.rows] === 0;
    const list = $(nothing ? 'failure-list' : 'notice-list');
    $(nothing ? 'notice-list' : 'failure-list').replaceChildren();
    const items = night.phase === 'reviewed' ? night.wholeFile : [];
    list.replaceChildren.apply(list, items.map(function (finding) {
      const item = document.createElement('li');
      item.textContent = finding.text;
      return item;
    }));
    noticeBox.hidden = nothing || items.length === 0;
  }

  // The findings by kind, each a filter of the table.
  function showGroups() {
    const choices = [];
    if (night.phase === 'reviewed' && Object.keys(night.groups).length > 0) {
      choices.push(['all', 'Every line', night.shown.length]);
      for (const kind of P.finding_kinds.names) {
        if (night.groups[kind]) choices.push([kind, kindNames[kind] || kindNames.other, night.groupCounts[kind]]);
      }
    }
    groupsBox.hidden = choices.length === 0;
    const list = $('group-list');
    list.replaceChildren.apply(list, choices.map(function (choice) {
      const label = document.createElement('label');
      const radio = document.createElement('input');
      radio.type = 'radio';
      radio.name = 'group';
      radio.value = choice[0];
      radio.checked = choice[0] === group;
      radio.addEventListener('change', function () {
        group = radio.value;
        firstShown = 0;
        showTable();
      });
      const count = document.createElement('span');
      count.className = 'count';
      count.textContent = String(choice[2]);
      label.append(radio, ' ' + choice[1] + ' ', count);
      return label;
    }));
  }

  // ---------------------------------------------------------------------
  // The table, a page of lines at a time.
  function shownEntries() { return group === 'all' ? night.shown : night.groups[group] || []; }

  // A new night's table goes on the screen in steps, the first of them a
  // screenful, so that the page never stops answering for long; `tableShown`
  // settles when the whole page of lines is there.
  const firstStep = 40;
  let tableTurn = 0;
  let tableShown = Promise.resolve();

  function showTable(inSteps) {
    const list = shownEntries();
    const total = list.length;
    if (firstShown >= total) firstShown = Math.max(0, (Math.ceil(total / pageSize) - 1) * pageSize);
    const last = Math.min(total, firstShown + pageSize);
    const turn = ++tableTurn;
    const rows = function (from, to) {
      const fragment = document.createDocumentFragment();
      for (let i = from; i < to; i++) fragment.appendChild(entryElement(list[i]));
      return fragment;
    };
    const first = inSteps ? Math.min(last, firstShown + firstStep) : last;
    rowsBody.replaceChildren(rows(firstShown, first));
    tableShown = first === last ? Promise.resolve() : new Promise(function (resolve) {
      // The rest once the first step is on the screen: after the next frame,
      // or a moment later where no frame comes (a hidden tab).
      let done = false;
      const rest = function () {
        if (done) return;
        done = true;
        if (turn === tableTurn) rowsBody.appendChild(rows(first, last));
        resolve();
      };
      requestAnimationFrame(function () { setTimeout(rest, 0); });
      setTimeout(rest, 100);
    });
    pageLabel.textContent = total === 0 ? 'no lines'
      : 'lines ' + (firstShown + 1) + ' to ' + last + ' of ' + total + (group === 'all' ? '' : ' in this group');
    previousPage.disabled = firstShown === 0;
    nextPage.disabled = last >= total;
    $('pager').hidden = total <= pageSize || night.phase === 'first';
  }

  // The row of `entry` made again, where it is on the screen.
  function refreshEntry(entry) {
    const row = document.getElementById('entry-' + entry);
    if (row) row.replaceWith(entryElement(entry));
  }

  // Shows the page of the table that holds `entry`, and puts the keyboard there.
  function goToEntry(entry) {
    let index = shownEntries().indexOf(entry);
    if (index < 0) {
      group = 'all';
      showGroups();
      index = shownEntries().indexOf(entry);
      if (index < 0) return;
    }
    firstShown = index - (index % pageSize);
    showTable();
    const row = document.getElementById('entry-' + entry);
    const input = row.querySelector('input');
    (input || row).focus({ preventScroll: true });
    row.scrollIntoView({ block: 'center' });
  }

  function entryElement(entry) {
    const tr = document.createElement('tr');
    tr.id = 'entry-' + entry;
    tr.tabIndex = -1;
    // Until the review numbers the lines, a plain cell: a row header with
    // nothing in it names nothing.
    const reviewed = night.phase === 'reviewed';
    const th = document.createElement(reviewed ? 'th' : 'td');
    th.className = 'line-number';
    if (reviewed) th.scope = 'row';
    th.textContent = reviewed ? String(lineNumber(entry)) : '';
    const td = document.createElement('td');
    const box = document.createElement('div');
    box.className = 'line-box';
    const code = document.createElement('code');
    code.className = 'line';
    const row = isRow(entry);
    const text = row ? lineText(entry) : '';
    const lone = isLone(entry) && !night.stopped;
    if (!row) {
      tr.classList.add('other-line');
      code.textContent = '(no result line)';
    } else {
      fillLine(code, entry, text, lone);
    }
    box.appendChild(code);
    td.appendChild(box);
    if (lone) tr.classList.add(night.completions.has(entry) ? 'done' : 'to-complete');
    if (flags(entry) & EF.stops_here) tr.classList.add('stops-here');
    const findings = findingsOf(entry);
    if (findings.length > 0) {
      if (findings.some(function (x) { return !x.toComplete; })) tr.classList.add('finding');
      for (const finding of findings) {
        if (finding.toComplete && night.stopped) continue;
        const note = document.createElement('span');
        note.className = 'finding-text' + (finding.toComplete ? ' why-lone' : '');
        note.textContent = finding.text;
        td.appendChild(note);
      }
    }
    if (lone) td.appendChild(completionField(entry, tr, code, text));
    tr.append(th, td);
    return tr;
  }

  // The estimate from column 65 on and the mark behind it are kept together
  // where a narrow screen breaks the line.
  function fillLine(code, entry, text, lone) {
    const estimate = document.createElement('span');
    estimate.className = 'estimate';
    if (!lone) {
      estimate.textContent = text.slice(64);
      code.replaceChildren(text.slice(0, 64), estimate);
      return;
    }
    const completion = night.completions.get(entry);
    const put = document.createElement('mark');
    put.className = completion === undefined ? 'to-complete' : 'completed';
    put.textContent = completion === undefined ? 'V' : completion.written;
    estimate.append(put, text.slice(text.length - 1));
    code.replaceChildren(text.slice(0, text.length - 2), estimate);
  }

  // The star's name, as the result line begins with it.
  function starOf(text) { return text.slice(0, 10).trim(); }

  function completionField(entry, tr, code, text) {
    const box = document.createElement('div');
    box.className = 'complete';
    const id = 'estimate-' + entry;
    const label = document.createElement('label');
    label.htmlFor = id;
    label.textContent = 'Estimate for line ' + lineNumber(entry) + ' (' + starOf(text) + ')';
    const input = document.createElement('input');
    input.type = 'text';
    input.id = id;
    input.autocomplete = 'off';
    input.spellcheck = false;
    input.placeholder = 'e.g. a 3 V 4 145';
    input.value = night.typed.get(entry) || '';
    const done = document.createElement('span');
    done.className = 'done-mark';
    done.textContent = '✓ done';
    const shown = document.createElement('output');
    shown.htmlFor = id;
    shown.setAttribute('aria-live', 'polite');
    const completion = night.completions.get(entry);
    if (completion) describe(shown, completion);
    else if (night.judged.has(entry)) shown.textContent = night.judged.get(entry);
    input.addEventListener('input', function () {
      night.typed.set(entry, input.value);
      night.unsaved = true;
      keepEstimates();
      if (!night.keptHere) {
        barNote.textContent = 'This browser lets the page keep nothing on this computer: download the ' +
          'result before you leave the page.';
      }
      judgeEstimate(entry).then(function () {
        if (!tr.isConnected) return;
        const now = night.completions.get(entry);
        if (now) describe(shown, now);
        else shown.textContent = night.judged.get(entry) || '';
        fillLine(code, entry, text, true);
        tr.classList.toggle('done', now !== undefined);
        tr.classList.toggle('to-complete', now === undefined);
      });
    });
    box.append(label, input, done, shown);
    return box;
  }

  // What the typed estimate is written as, and what it drops or changes.
  function describe(shown, completion) {
    const written = document.createElement('span');
    written.className = 'written';
    written.append('Written as ');
    const code = document.createElement('code');
    code.textContent = completion.written;
    written.appendChild(code);
    const parts = [written];
    for (const note of completion.notes) {
      const item = document.createElement('span');
      item.className = 'drops';
      item.textContent = upper(note) + '.';
      parts.push(item);
    }
    shown.replaceChildren.apply(shown, parts);
  }

  // Has the core judge the text typed for `entry`; the answer for the last
  // text typed is kept.
  function judgeEstimate(entry) {
    const typed = night.typed.get(entry) || '';
    const current = night;
    function settle(completion, message) {
      if (current !== night || (night.typed.get(entry) || '') !== typed) return;
      if (completion === null) night.completions.delete(entry);
      else night.completions.set(entry, completion);
      if (message) night.judged.set(entry, message);
      else night.judged.delete(entry);
      showBar();
    }
    if (typed.trim() === '') {
      settle(null, '');
      return Promise.resolve();
    }
    if (!/^[\x20-\x7e]*$/.test(typed)) {
      settle(null, 'Use plain letters, digits, blanks and - only.');
      return Promise.resolve();
    }
    return core.typed(typed).then(function (reply) {
      if (reply.written === 'V') {
        settle(null, 'Not an estimate varkon reads (like a2V3b or a 3 V 4 145): the line keeps its V.');
      } else {
        settle({ written: reply.written, notes: reply.notes }, '');
      }
    });
  }

  // ---------------------------------------------------------------------
  // The bar that stays in view: saving, and the way to the next line to do.
  function showBar() {
    const shown = night !== null && night.phase !== 'first' && canSave();
    bar.hidden = !(night !== null && (shown || night.phase === 'first'));
    if (bar.hidden) return;
    downloadButton.disabled = !shown;
    copyButton.disabled = !shown;
    const left = night.lone.length - night.completions.size;
    $('to-type').textContent = night.phase !== 'reviewed' ? 'Checking the whole night…'
      : night.lone.length === 0 ? 'No estimate to type.'
      : left + ' of ' + night.lone.length + ' estimates still to type';
    $('next-lone').hidden = night.phase !== 'reviewed' || left === 0;
    $('next-warning').hidden = night.phase !== 'reviewed' || night.warned.length === 0;
  }

  // The entry after the one the keyboard is on (or the top of the page).
  function nextOf(list) {
    if (list.length === 0) return -1;
    const active = document.activeElement && document.activeElement.closest &&
      document.activeElement.closest('#result-rows tr');
    const from = active ? Number(active.id.slice('entry-'.length))
      : shownEntries()[firstShown] === undefined ? -1 : shownEntries()[firstShown] - 1;
    for (const entry of list) if (entry > from) return entry;
    return list[0];
  }

  $('next-lone').addEventListener('click', function () {
    const entry = nextOf(night.lone.filter(function (e) { return !night.completions.has(e); }));
    if (entry >= 0) goToEntry(entry);
  });
  $('next-warning').addEventListener('click', function () {
    const entry = nextOf(night.warned);
    if (entry >= 0) goToEntry(entry);
  });

  // ---------------------------------------------------------------------
  // Saving: the result file as the program writes it, with the typed
  // estimates in place of their V (the review's result lines are the result
  // file's, at the same places, when it can be saved).
  function resultName(name) {
    const stem = name.replace(/\.[^./\\]*$/, '');
    return (stem === '' ? 'result' : stem) + '.txt';
  }

  function resultParts() {
    const parts = [];
    let from = 0;
    const entries = Array.from(night.completions.keys()).sort(function (a, b) { return a - b; });
    for (const entry of entries) {
      const at = field(entry, 'result_start');
      const text = completedText(entry, lineText(entry)) + '\r\n';
      const line = new Uint8Array(text.length);
      for (let i = 0; i < text.length; i++) line[i] = text.charCodeAt(i);
      parts.push(night.result.subarray(from, at), line);
      from = at + field(entry, 'result_size') + 2;
    }
    parts.push(night.result.subarray(from));
    return parts;
  }

  function saved(how) {
    night.unsaved = false;
    const left = night.lone.length - night.completions.size;
    barNote.textContent = how + ' ' + resultName(night.name) + '.' + (left === 0 ? ''
      : ' ' + plural(left, 'line still has', 'lines still have') + ' a lone V: complete ' +
        (left === 1 ? 'it' : 'them') + ' before you send the file to Lumida.');
  }

  downloadButton.addEventListener('click', function () {
    if (!canSave()) return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob(resultParts(), { type: 'application/octet-stream' }));
    link.download = resultName(night.name);
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(URL.revokeObjectURL, 10000, link.href);
    saved('Downloaded');
  });

  copyButton.addEventListener('click', function () {
    if (!canSave()) return;
    const text = resultParts().map(latin1).join('');
    function byHand() {
      const area = document.createElement('textarea');
      area.value = text;
      area.setAttribute('readonly', '');
      area.className = 'visually-hidden';
      document.body.appendChild(area);
      area.select();
      const done = document.execCommand('copy');
      area.remove();
      if (done) saved('Copied to the clipboard:');
      else barNote.textContent = 'This browser did not let the page copy: use Download.';
    }
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(text).then(function () { saved('Copied to the clipboard:'); }, byHand);
    } else {
      byHand();
    }
  });

  // ---------------------------------------------------------------------
  // The print layout: the lines to complete and the warnings, all of them.
  window.addEventListener('beforeprint', function () {
    const list = $('print-list');
    if (night === null || night.phase !== 'reviewed') {
      list.replaceChildren();
      return;
    }
    const fragment = document.createDocumentFragment();
    for (const entry of night.shown) {
      const findings = findingsOf(entry);
      const open = isLone(entry) && !night.stopped && !night.completions.has(entry);
      const warnings = findings.filter(function (x) { return !x.toComplete; });
      if (!open && warnings.length === 0) continue;
      const item = document.createElement('li');
      const head = document.createElement('strong');
      head.textContent = 'Line ' + lineNumber(entry) + (open ? ': estimate to type' : '');
      const code = document.createElement('code');
      code.className = 'line';
      code.textContent = isRow(entry) ? completedText(entry, lineText(entry)) : '';
      item.append(head, ' ', code);
      for (const finding of open ? findings : warnings) {
        const note = document.createElement('span');
        note.className = 'finding-text';
        note.textContent = finding.text;
        item.appendChild(note);
      }
      fragment.appendChild(item);
    }
    list.replaceChildren(fragment);
  });

  // The details: how long each step took.
  function showDetails() {
    const t = statusLine.dataset;
    const ms = function (value) { return Number(value).toFixed(0) + ' ms'; };
    $('details-text').textContent = (t.convertMs
      ? 'The first lines shown after ' + ms(t.shownMs) + ' (the start of the file converted in ' +
        ms(t.convertMs) + '); '
      : '') + 'the file read in ' + ms(t.readMs) + ', converted and checked in ' + ms(t.reviewMs) +
      '; everything shown after ' + ms(t.totalMs) + '.';
    $('details').hidden = false;
  }

  // ---------------------------------------------------------------------
  // Choosing a file: the picker (emptied once the file is read, so that the
  // same file chosen again, corrected, is taken again), or a drop anywhere on the page
  // (a file dropped beside the zone would otherwise open in place of the page).
  fileInput.addEventListener('change', function () { takeFile(fileInput.files[0]); });

  // Once a chosen file is read, the picker lets go of it (some engines then
  // can no longer read it), so that choosing it again is a change.
  function letGo(file) {
    if (fileInput.files && fileInput.files[0] === file) fileInput.value = '';
  }
  $('convert-again').addEventListener('click', function () { fileInput.click(); });
  $('failure-link').addEventListener('click', function (event) {
    event.preventDefault();
    if (night.stopEntry >= 0) goToEntry(night.stopEntry);
  });
  document.addEventListener('dragover', function (event) {
    event.preventDefault();
    dropZone.classList.add('dragging');
  });
  document.addEventListener('dragleave', function (event) {
    if (event.relatedTarget === null) dropZone.classList.remove('dragging');
  });
  document.addEventListener('drop', function (event) {
    event.preventDefault();
    dropZone.classList.remove('dragging');
    const files = event.dataTransfer && event.dataTransfer.files;
    if (files && files.length > 0) takeFile(files[0]);
  });

  // Another page of lines is read from its top.
  function turnPage(first) {
    firstShown = first;
    showTable();
    $('result-table').scrollIntoView({ block: 'start' });
  }
  previousPage.addEventListener('click', function () { turnPage(Math.max(0, firstShown - pageSize)); });
  nextPage.addEventListener('click', function () { turnPage(firstShown + pageSize); });

  document.body.dataset.ready = 'true';
})();
