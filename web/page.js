// The page: reads the observation file the observer drops or picks, has the
// converter's core convert it in a worker and shows the result lines as soon
// as they are there, then has the core review it (each row's line number and
// what to check) and shows the result lines beside the observation lines
// they come from, takes the estimates typed for the lines with a lone V, and
// saves the result file.
//
// Nothing here converts: the core (varkon-core.js, the converter compiled to
// WebAssembly) writes every byte of the result and makes every typed estimate
// canonical. The page only shows what it gets and puts the typed estimates
// in where the lone V stands.
'use strict';

(function () {
  // ---------------------------------------------------------------------
  // The worker. This function is never called in the page: its text, behind
  // the core's text, is the worker's script (a worker started from a Blob
  // URL, since a page opened from a folder may not start one from a file).
  function conversionWorker() {
    /* global createVarkonCore */
    let core = null;
    const ready = createVarkonCore().then(function (module) { core = module; });

    // The outputs of a review and of a conversion, as web/core/web_core.cpp
    // numbers them.
    const ENTRIES = 0, FINDINGS = 1, TEXTS = 2, LINES = 3, SUMMARY = 4, REPORT = 5, NUMBERS = 6;
    const RESULT = 7, FORMED = 8, RESULT_ENTRIES = 9, CONVERSION_REPORT = 10, CONVERSION_NUMBERS = 11;

    // Bytes as a text of one character per byte: columns stay columns.
    function latin1(bytes) {
      let text = '';
      for (let i = 0; i < bytes.length; i += 8192) {
        text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
      }
      return text;
    }

    function output(what) {
      const at = core._varkon_web_output(what);
      return core.HEAPU8.slice(at, at + core._varkon_web_output_size(what));
    }

    // The conversion the program makes; the core keeps the file for the review.
    function convert(bytes) {
      const started = performance.now();
      const at = core._varkon_web_input(bytes.length);
      core.HEAPU8.set(bytes, at);
      core._varkon_web_convert();
      const numbers = new Float64Array(output(CONVERSION_NUMBERS).buffer);
      return {
        status: numbers[0],
        stopped: numbers[1] === 1,
        result: output(RESULT),
        formed: output(FORMED),
        entries: new Float64Array(output(RESULT_ENTRIES).buffer),
        report: latin1(output(CONVERSION_REPORT)).replace(/[\r\n]+$/, ''),
        convertMilliseconds: performance.now() - started,
      };
    }

    // The review of the file the last conversion was given.
    function review(name) {
      const started = performance.now();
      const nameBytes = new TextEncoder().encode(name);
      const nameAt = core._malloc(nameBytes.length + 1);
      core.HEAPU8.set(nameBytes, nameAt);
      core._varkon_web_review(nameAt, nameBytes.length);
      core._free(nameAt);
      const reviewed = performance.now();
      return {
        numbers: new Float64Array(output(NUMBERS).buffer),
        entries: new Float64Array(output(ENTRIES).buffer),
        findings: new Float64Array(output(FINDINGS).buffer),
        texts: latin1(output(TEXTS)),
        lines: output(LINES),
        summary: new TextDecoder().decode(output(SUMMARY)),
        report: latin1(output(REPORT)),
        reviewMilliseconds: reviewed - started,
      };
    }

    function normalise(text) {
      const at = core._malloc(text.length + 1);
      for (let i = 0; i < text.length; i++) core.HEAPU8[at + i] = text.charCodeAt(i) & 0xff;
      const estimate = core._varkon_web_normalise(at, text.length);
      const result = latin1(core.HEAPU8.subarray(estimate, estimate + core._varkon_web_normalised_size()));
      core._free(at);
      return result;
    }

    self.onmessage = function (event) {
      const request = event.data;
      ready.then(function () {
        if (request.kind === 'convert') {
          const reply = convert(new Uint8Array(request.bytes));
          reply.kind = 'converted';
          reply.id = request.id;
          self.postMessage(reply, [reply.result.buffer, reply.formed.buffer, reply.entries.buffer]);
        } else if (request.kind === 'review') {
          const reply = review(request.name);
          reply.kind = 'reviewed';
          reply.id = request.id;
          self.postMessage(reply, [reply.entries.buffer, reply.findings.buffer, reply.lines.buffer]);
        } else if (request.kind === 'normalise') {
          self.postMessage({ kind: 'normalised', id: request.id, estimate: normalise(request.text) });
        }
      }).catch(function (error) {
        self.postMessage({ kind: 'failed', id: request.id, message: String(error) });
      });
    };
  }

  // ---------------------------------------------------------------------
  // The core, in a worker; on the main thread where no worker can be made.
  function startCore() {
    const pending = new Map();
    let nextId = 1;
    let post = null;

    function settle(reply) {
      const waiting = pending.get(reply.id);
      if (!waiting) return;
      pending.delete(reply.id);
      if (reply.kind === 'failed') waiting.reject(new Error(reply.message));
      else waiting.resolve(reply);
    }

    const script = VARKON_CORE_SOURCE + '\n(' + conversionWorker.toString() + ')();\n';
    try {
      const url = URL.createObjectURL(new Blob([script], { type: 'text/javascript' }));
      const worker = new Worker(url);
      worker.onmessage = function (event) { settle(event.data); };
      worker.onerror = function (event) {
        event.preventDefault();
        for (const waiting of pending.values()) waiting.reject(new Error(event.message));
        pending.clear();
      };
      post = function (message, transfer) { worker.postMessage(message, transfer); };
    } catch (error) {
      // No worker: the same script on the main thread, its messages passed
      // by hand. The page then waits while a file converts.
      const scope = { postMessage: function (reply) { setTimeout(settle, 0, reply); } };
      new Function('self', script)(scope);
      post = function (message) { scope.onmessage({ data: message }); };
    }

    function ask(message, transfer) {
      return new Promise(function (resolve, reject) {
        message.id = nextId++;
        pending.set(message.id, { resolve: resolve, reject: reject });
        post(message, transfer || []);
      });
    }

    return {
      // The worker takes its requests in turn: a review after a conversion
      // reviews the file that conversion was given.
      convert: function (bytes) { return ask({ kind: 'convert', bytes: bytes }, [bytes]); },
      review: function (name) { return ask({ kind: 'review', name: name }); },
      normalise: function (text) {
        return ask({ kind: 'normalise', text: text }).then(function (reply) { return reply.estimate; });
      },
    };
  }

  const core = startCore();

  // ---------------------------------------------------------------------
  // The page's parts.
  const $ = function (id) { return document.getElementById(id); };
  const fileInput = $('file-input');
  const dropZone = $('drop-zone');
  const statusLine = $('status');
  const failureBox = $('failure');
  const reviewBox = $('review');
  const saveBox = $('save');
  const rowsBody = $('result-rows');
  const onlyMarked = $('only-marked');
  const previousPage = $('previous-page');
  const nextPage = $('next-page');
  const pageLabel = $('page-label');
  const downloadButton = $('download');

  const pageSize = 200;
  const findingsListed = 300;

  // The numbers of a review and the flags of its entries (web_core.cpp).
  const STATUS = 0, STOPPED = 1, ROWS = 2, RESULT_LINES = 3, RESULT_IS_LINES = 8;
  const IS_ROW = 1, CONVERTED = 2, LONE_V = 8, STOPS_HERE = 16;
  const FINDING_TO_COMPLETE = 1, FINDING_NO_ROWS = 2;

  // The night on the page: its conversion, then its review, the typed estimates.
  let night = null;
  let firstShown = 0;
  let fileSerial = 0;  // the file last chosen: replies for an earlier one are let go

  function latin1(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 8192) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    }
    return text;
  }

  function plural(count, one, many) { return count + ' ' + (count === 1 ? one : many); }

  // ---------------------------------------------------------------------
  // The entries of the review: one per observation row, and one per other
  // line that has findings of its own, in the order of the file.
  function lineNumber(entry) { return night.entries[4 * entry]; }
  function flags(entry) { return night.entries[4 * entry + 3]; }
  function isLone(entry) { return (flags(entry) & LONE_V) !== 0; }

  // The entry's result line without its CR LF.
  function lineText(entry) {
    const at = night.entries[4 * entry + 1];
    return latin1(night.lines.subarray(at, at + night.entries[4 * entry + 2]));
  }

  // A lone V stands before the row's mark, the line's last character.
  function completedText(entry, text) {
    const estimate = night.completions.get(entry);
    if (estimate === undefined) return text;
    return text.slice(0, text.length - 2) + estimate + text.slice(text.length - 1);
  }

  // ---------------------------------------------------------------------
  // Reading and reviewing a file.
  function showStatus(text) { statusLine.textContent = text; }

  // The file is converted and its result lines shown; then it is reviewed
  // and the table shown again with the line numbers, the fields for the lone
  // V and the findings. The times (in the status line's data): the file to
  // the result lines shown, and to the review shown.
  function takeFile(file) {
    if (!file) return;
    const serial = ++fileSerial;
    const started = performance.now();
    showStatus('Converting ' + file.name + '…');
    failureBox.hidden = true;
    let converted = null;
    file.arrayBuffer().then(function (buffer) {
      const converting = core.convert(buffer);
      const reviewing = core.review(file.name);
      reviewing.catch(function () {});  // its failure is told where it is waited for
      return converting.then(function (reply) {
        if (serial !== fileSerial) return null;
        converted = reply;
        showConverted(file.name, reply);
        statusLine.dataset.convertMs = reply.convertMilliseconds.toFixed(2);
        statusLine.dataset.shownMs = (performance.now() - started).toFixed(2);
        document.body.dataset.converted = String(Number(document.body.dataset.converted || 0) + 1);
        return reviewing;
      });
    }).then(function (reply) {
      if (reply === null || serial !== fileSerial) return;
      showNight(file.name, reply, converted);
      statusLine.dataset.reviewMs = reply.reviewMilliseconds.toFixed(2);
      statusLine.dataset.totalMs = (performance.now() - started).toFixed(2);
      document.body.dataset.conversions = String(Number(document.body.dataset.conversions || 0) + 1);
    }).catch(function (error) {
      if (serial !== fileSerial) return;
      showStatus('The file ' + file.name + ' could not be ' + (converted ? 'reviewed' : 'read') +
        ': ' + error.message);
    });
  }

  // The conversion alone: its result lines (after a stop, the lines formed
  // before it), without line numbers or findings yet.
  function showConverted(name, reply) {
    const lines = reply.stopped ? reply.formed : reply.result;
    const entries = reply.entries;
    const count = entries.length / 4;
    const numbers = new Float64Array(RESULT_IS_LINES + 1);
    numbers[STATUS] = reply.status;
    numbers[STOPPED] = reply.stopped ? 1 : 0;
    numbers[ROWS] = numbers[RESULT_LINES] = count;
    numbers[RESULT_IS_LINES] = reply.stopped ? 0 : 1;
    night = newNight(name, numbers, entries, lines, reply);
    night.summary = name + ': ' + plural(count, 'result line', 'result lines');
    for (let entry = 0; entry < count; entry++) night.shown.push(entry);
    firstShown = 0;
    onlyMarked.checked = false;
    showAll();
  }

  function newNight(name, numbers, entries, lines, converted) {
    return {
      name: name,
      reviewed: false,
      numbers: numbers,
      entries: entries,
      count: entries.length / 4,
      lines: lines,
      result: converted.result,  // the result file as the program leaves it
      summary: '',
      report: converted.report,
      findings: [],
      findingsOf: new Map(),
      shown: [],
      marked: [],
      lone: 0,
      stopEntry: -1,
      noRows: false,
      completions: new Map(),
      typed: new Map(),
      convertMilliseconds: converted.convertMilliseconds,
      reviewMilliseconds: 0,
    };
  }

  function showAll() {
    showSummary();
    showFailure();
    showFindings();
    showTable();
    showSave();
  }

  function showNight(name, reply, converted) {
    night = newNight(name, reply.numbers, reply.entries, reply.lines, converted);
    night.reviewed = true;
    night.summary = reply.summary;
    night.report = reply.report;
    night.reviewMilliseconds = reply.reviewMilliseconds;
    const f = reply.findings;
    for (let i = 0; i < f.length; i += 5) {
      const finding = {
        entry: f[i],
        line: f[i + 1],
        toComplete: (f[i + 2] & FINDING_TO_COMPLETE) !== 0,
        text: reply.texts.substr(f[i + 3], f[i + 4]),
      };
      if (f[i + 2] & FINDING_NO_ROWS) night.noRows = true;
      night.findings.push(finding);
      if (!night.findingsOf.has(finding.entry)) night.findingsOf.set(finding.entry, []);
      night.findingsOf.get(finding.entry).push(finding.text);
    }
    // The table: every entry with a line of its own (a finding on the whole
    // file is only listed).
    for (let entry = 0; entry < night.count; entry++) {
      const lone = isLone(entry);
      if (lone) night.lone++;
      if (flags(entry) & STOPS_HERE) night.stopEntry = entry;
      if (lineNumber(entry) === 0) continue;
      night.shown.push(entry);
      if (lone || night.findingsOf.has(entry)) night.marked.push(entry);
    }
    firstShown = 0;
    onlyMarked.checked = false;
    showAll();
  }

  function showSummary() {
    showStatus(night.summary + '. (Converted in ' + night.convertMilliseconds.toFixed(1) + ' ms' +
      (night.reviewed ? ', reviewed in ' + night.reviewMilliseconds.toFixed(1) + ' ms.)'
        : '; reviewing the rows: their line numbers and warnings follow.)'));
    const stopped = night.numbers[STOPPED] === 1;
    const rows = night.numbers[ROWS] > 0;
    $('summary').textContent = stopped
      ? 'The conversion stopped: the lines converted before it are shown, and what stopped it.'
      : !rows ? ''
      : (night.lone > 0 ? 'Type the estimate for each line marked V: it goes in where the V stands. ' : '') +
        'The report varkon printed: none (the whole file was converted).';
    reviewBox.hidden = night.count === 0;
    $('table-part').hidden = night.shown.length === 0 || !rows;
  }

  const failureWords = {
    200: 'a number in it made the date arithmetic divide by zero',
    205: 'a number in it is too large for the date arithmetic',
    207: 'its Julian Date or magnitude is not a number that can be turned into a date',
  };

  function showFailure() {
    const stopped = night.numbers[STOPPED] === 1;
    let text = null;
    let heading = 'The conversion stopped';
    if (stopped) {
      const why = failureWords[night.numbers[STATUS]] ||
        'varkon could not go on (failure ' + night.numbers[STATUS] + ')';
      const where = night.stopEntry >= 0 ? 'line ' + lineNumber(night.stopEntry) : 'a row of your file';
      let converted = 0;
      for (let entry = 0; entry < night.count; entry++) if (flags(entry) & CONVERTED) converted++;
      text = 'The conversion stopped at ' + where + ': ' + why + '. Correct that line in your ' +
        'observation file (columns 19 to 30 hold the Julian Date, 32 to 35 the magnitude) and ' +
        'choose the file again. ' + plural(converted, 'line was', 'lines were') +
        ' converted before it and ' + (converted === 1 ? 'is' : 'are') + ' shown below; ' +
        'nothing can be saved from a conversion that stopped.';
    } else if (!night.reviewed) {
      text = null;
    } else if (night.noRows || night.numbers[ROWS] === 0) {
      heading = 'Nothing to convert';
      text = night.name + ' holds no observation row, so nothing was converted. An observation ' +
        'summary written by hvlog has rows that start like "0214-03 OMI CET": a digit in column 4 ' +
        'and + or - in column 5. Check that this is the .sum file of your night.';
    } else if (night.numbers[RESULT_IS_LINES] !== 1) {
      text = 'The page could not put the result file together from the converted lines. ' +
        'Convert this file with the varkon program instead, and please report the problem.';
    }
    failureBox.hidden = text === null;
    if (text === null) return;
    $('failure-heading').textContent = heading;
    $('failure-text').textContent = text;
    const reportLine = $('failure-report-line');
    if (night.report === '') {
      reportLine.textContent = 'varkon itself reports nothing: it ends normally, with an empty result file.';
    } else {
      const report = document.createElement('samp');
      report.id = 'failure-report';
      report.textContent = night.report;
      reportLine.replaceChildren('What varkon reports: ', report);
    }
  }

  // The warnings, each with a button that shows its line in the table (the
  // lines to complete are marked there, each with its field).
  function showFindings() {
    const fragment = document.createDocumentFragment();
    const findings = night.findings.filter(function (f) { return !f.toComplete; });
    for (let i = 0; i < findings.length && i < findingsListed; i++) {
      const finding = findings[i];
      const item = document.createElement('li');
      if (finding.line === 0) {
        item.textContent = 'The whole file: ' + finding.text;
      } else {
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = 'Line ' + finding.line;
        button.addEventListener('click', function () { goToEntry(finding.entry); });
        item.append(button, ': ' + finding.text);
      }
      fragment.appendChild(item);
    }
    if (findings.length > findingsListed) {
      const more = document.createElement('li');
      more.textContent = 'and ' + (findings.length - findingsListed) +
        ' more, each shown at its line in the table.';
      fragment.appendChild(more);
    }
    $('findings').replaceChildren(fragment);
    $('findings-box').hidden = findings.length === 0;
  }

  // ---------------------------------------------------------------------
  // The table, a page of lines at a time.
  function shownEntries() { return onlyMarked.checked ? night.marked : night.shown; }

  function showTable() {
    const list = shownEntries();
    const total = list.length;
    if (firstShown >= total) firstShown = Math.max(0, (Math.ceil(total / pageSize) - 1) * pageSize);
    const last = Math.min(total, firstShown + pageSize);
    const fragment = document.createDocumentFragment();
    for (let i = firstShown; i < last; i++) fragment.appendChild(entryElement(list[i]));
    rowsBody.replaceChildren(fragment);
    pageLabel.textContent = total === 0 ? 'no lines' : 'lines ' + (firstShown + 1) + ' to ' + last + ' of ' + total;
    previousPage.disabled = firstShown === 0;
    nextPage.disabled = last >= total;
  }

  // Shows the page of the table that holds `entry`, and puts the keyboard there.
  function goToEntry(entry) {
    const list = shownEntries();
    const index = list.indexOf(entry);
    if (index < 0) {
      if (!onlyMarked.checked) return;
      onlyMarked.checked = false;
      goToEntry(entry);
      return;
    }
    firstShown = index - (index % pageSize);
    showTable();
    const tr = document.getElementById('entry-' + entry);
    const field = tr.querySelector('input');
    (field || tr).focus();
    tr.scrollIntoView({ block: 'center' });
  }

  function entryElement(entry) {
    const tr = document.createElement('tr');
    tr.id = 'entry-' + entry;
    tr.tabIndex = -1;
    // Until the review numbers the lines, a plain cell: a row header with
    // nothing in it names nothing.
    const th = document.createElement(night.reviewed ? 'th' : 'td');
    if (night.reviewed) th.scope = 'row';
    th.textContent = night.reviewed ? String(lineNumber(entry)) : '';
    const td = document.createElement('td');
    const code = document.createElement('code');
    code.className = 'line';
    const isRow = (flags(entry) & IS_ROW) !== 0;
    const text = isRow ? lineText(entry) : '';
    const lone = isLone(entry);
    if (!isRow) {
      tr.classList.add('other-line');
      code.textContent = '(no result line)';
    } else {
      fillLine(code, entry, text, lone);
    }
    if (lone) tr.classList.add('to-complete');
    if (flags(entry) & STOPS_HERE) tr.classList.add('stops-here');
    td.appendChild(code);
    const findings = night.findingsOf.get(entry);
    if (findings) {
      if (!lone) tr.classList.add('finding');
      for (const finding of findings) {
        const note = document.createElement('span');
        note.className = 'finding-text';
        note.textContent = finding;
        td.appendChild(note);
      }
    }
    // After a stop nothing can be saved, so there is nothing to complete.
    if (lone && night.numbers[STOPPED] === 0) td.appendChild(completionField(entry, code, text));
    tr.append(th, td);
    return tr;
  }

  function fillLine(code, entry, text, lone) {
    if (!lone) {
      code.textContent = text;
      return;
    }
    const estimate = night.completions.get(entry);
    const put = document.createElement('mark');
    put.className = estimate === undefined ? 'to-complete' : 'completed';
    put.textContent = estimate === undefined ? 'V' : estimate;
    code.replaceChildren(document.createTextNode(text.slice(0, text.length - 2)), put,
      document.createTextNode(text.slice(text.length - 1)));
  }

  function completionField(entry, code, text) {
    const box = document.createElement('div');
    box.className = 'complete';
    const id = 'estimate-' + entry;
    const label = document.createElement('label');
    label.htmlFor = id;
    label.textContent = 'Estimate for line ' + lineNumber(entry) + ' (' + text.slice(0, 10).trim() + ')';
    const input = document.createElement('input');
    input.type = 'text';
    input.id = id;
    input.autocomplete = 'off';
    input.spellcheck = false;
    input.placeholder = 'e.g. a 3 V 4 145';
    input.value = night.typed.get(entry) || '';
    const shown = document.createElement('output');
    shown.htmlFor = id;
    shown.setAttribute('aria-live', 'polite');
    input.addEventListener('input', function () { takeEstimate(entry, input, shown, code, text); });
    box.append(label, input, shown);
    if (input.value !== '') takeEstimate(entry, input, shown, code, text);
    return box;
  }

  let typedSerial = 0;

  // The typed text, made canonical by the core, goes in where the V stands.
  function takeEstimate(entry, input, shown, code, text) {
    const typed = input.value;
    night.typed.set(entry, typed);
    const serial = ++typedSerial;
    input.dataset.serial = String(serial);
    function settle(estimate, message) {
      if (estimate === null) night.completions.delete(entry);
      else night.completions.set(entry, estimate);
      shown.textContent = message;
      fillLine(code, entry, text, true);
      showSave();
    }
    if (typed.trim() === '') {
      settle(null, '');
    } else if (!/^[\x20-\x7e]*$/.test(typed)) {
      settle(null, 'Use plain letters, digits, blanks and - only.');
    } else {
      core.normalise(typed).then(function (estimate) {
        if (input.dataset.serial !== String(serial)) return;  // typed on since
        if (estimate === 'V') {
          settle(null, 'Not an estimate varkon reads (like a2V3b or a 3 V 4 145): the line keeps its V.');
        } else {
          settle(estimate, 'Written as ' + estimate);
        }
      });
    }
  }

  // ---------------------------------------------------------------------
  // Saving: the result file as the program writes it, with the typed
  // estimates in place of their V (the review's result lines are the result
  // file's, at the same places, when it can be saved).
  function resultName(name) {
    const stem = name.replace(/\.[^./\\]*$/, '');
    return (stem === '' ? 'result' : stem) + '.txt';
  }

  function canSave() {
    return night !== null && night.numbers[STOPPED] === 0 && night.numbers[RESULT_IS_LINES] === 1 &&
      night.numbers[RESULT_LINES] > 0;
  }

  function showSave() {
    saveBox.hidden = !canSave();
    if (saveBox.hidden) return;
    const left = night.lone - night.completions.size;
    $('save-note').textContent = 'Saves ' + resultName(night.name) + '. ' +
      (left === 0 ? 'Every line has its estimate.'
        : plural(left, 'line still has', 'lines still have') + ' a lone V: complete ' +
          (left === 1 ? 'it' : 'them') + ' before you send the file to Lumida.');
  }

  function resultBlob() {
    const parts = [];
    let from = 0;
    const entries = Array.from(night.completions.keys()).sort(function (a, b) { return a - b; });
    for (const entry of entries) {
      const at = night.entries[4 * entry + 1];
      const text = completedText(entry, lineText(entry)) + '\r\n';
      const line = new Uint8Array(text.length);
      for (let i = 0; i < text.length; i++) line[i] = text.charCodeAt(i);
      parts.push(night.result.subarray(from, at), line);
      from = at + night.entries[4 * entry + 2] + 2;
    }
    parts.push(night.result.subarray(from));
    return new Blob(parts, { type: 'application/octet-stream' });
  }

  downloadButton.addEventListener('click', function () {
    if (!canSave()) return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(resultBlob());
    link.download = resultName(night.name);
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(URL.revokeObjectURL, 10000, link.href);
  });

  // ---------------------------------------------------------------------
  // Choosing a file: the picker, or a drop anywhere on the page (a file
  // dropped beside the zone would otherwise open in place of the page).
  fileInput.addEventListener('change', function () { takeFile(fileInput.files[0]); });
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

  onlyMarked.addEventListener('change', function () { firstShown = 0; showTable(); });
  previousPage.addEventListener('click', function () { firstShown = Math.max(0, firstShown - pageSize); showTable(); });
  nextPage.addEventListener('click', function () { firstShown += pageSize; showTable(); });

  document.body.dataset.ready = 'true';
})();
