// The page: reads the observation file the observer drops or picks, has the
// converter's core convert it in a worker, shows the result lines beside the
// observation lines they come from with what to check, takes the estimates
// typed for the lines with a lone V, and saves the result file.
//
// Nothing here converts: the core (varkon-core.js, the converter compiled to
// WebAssembly) writes every byte of the result and makes every typed estimate
// canonical. The page only shows what it gets and splices the typed estimates
// into their lines.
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

    // Bytes as a text of one character per byte: columns stay columns.
    function latin1(bytes) {
      let text = '';
      for (let i = 0; i < bytes.length; i += 8192) {
        text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
      }
      return text;
    }

    function copyOut(at, size) { return core.HEAPU8.slice(at, at + size); }

    function convert(bytes) {
      const started = performance.now();
      const at = core._varkon_web_input(bytes.length);
      core.HEAPU8.set(bytes, at);
      const status = core._varkon_web_convert();
      const converted = performance.now();
      const result = copyOut(core._varkon_web_result(), core._varkon_web_result_size());
      const report = latin1(copyOut(core._varkon_web_report(), core._varkon_web_report_size()));
      // The result lines: every line the program wrote whole (a conversion
      // that stopped may leave a part of one behind), each with CR LF.
      const starts = [];
      let from = 0;
      for (let i = 0; i + 1 < result.length; i++) {
        if (result[i] === 13 && result[i + 1] === 10) {
          starts.push(from);
          from = i + 2;
          i++;
        }
      }
      const count = starts.length;
      const lineStart = new Int32Array(count + 1);
      lineStart.set(starts);
      lineStart[count] = from;
      return {
        status: status,
        result: result,
        report: report.replace(/\r\n$/, ''),
        rows: { count: count, lineStart: lineStart, sourceLine: null },
        findings: [],
        convertMilliseconds: converted - started,
        totalMilliseconds: performance.now() - started,
      };
    }

    function normalise(text) {
      const bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i) & 0xff;
      const at = core._malloc(bytes.length + 1);
      core.HEAPU8.set(bytes, at);
      const estimate = core._varkon_web_normalise(at, bytes.length);
      const result = latin1(copyOut(estimate, core._varkon_web_normalised_size()));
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
          self.postMessage(reply, [reply.result.buffer, reply.rows.lineStart.buffer]);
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

    try {
      const script = VARKON_CORE_SOURCE + '\n(' + conversionWorker.toString() + ')();\n';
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
      const run = new Function('self', VARKON_CORE_SOURCE + '\n(' + conversionWorker.toString() + ')();');
      run(scope);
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
      convert: function (bytes) { return ask({ kind: 'convert', bytes: bytes }, [bytes]); },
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

  // The night on the page.
  let night = null;
  let firstShown = 0;

  function latin1(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 8192) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    }
    return text;
  }

  function plural(count, one, many) { return count + ' ' + (count === 1 ? one : many); }

  // ---------------------------------------------------------------------
  // One row's result line, as text without its CR LF.
  function lineText(row) {
    const rows = night.rows;
    return latin1(night.result.subarray(rows.lineStart[row], rows.lineStart[row + 1] - 2));
  }

  // A lone V: the estimate "V" at the end of the line, before the mark. A
  // canonical estimate holds no blank and the columns before it are blanks,
  // so a V with a blank before it is the estimate "V" alone.
  function isLoneV(text) {
    return text.length >= 3 && text[text.length - 2] === 'V' && text[text.length - 3] === ' ';
  }

  function completedText(row, text) {
    const estimate = night.completions.get(row);
    if (estimate === undefined) return text;
    return text.slice(0, text.length - 2) + estimate + text.slice(text.length - 1);
  }

  // ---------------------------------------------------------------------
  // Reading and converting a file.
  function showStatus(text) { statusLine.textContent = text; }

  function takeFile(file) {
    if (!file) return;
    const started = performance.now();
    showStatus('Converting ' + file.name + '…');
    failureBox.hidden = true;
    file.arrayBuffer().then(function (buffer) {
      const size = buffer.byteLength;
      return core.convert(buffer).then(function (reply) {
        showNight(file.name, size, reply);
        // When the table is on the screen: the time from the file to the result shown.
        statusLine.dataset.convertMs = reply.convertMilliseconds.toFixed(2);
        statusLine.dataset.totalMs = (performance.now() - started).toFixed(2);
        document.body.dataset.conversions = String(Number(document.body.dataset.conversions || 0) + 1);
      });
    }).catch(function (error) {
      showStatus('The file ' + file.name + ' could not be read: ' + error.message);
    });
  }

  function showNight(name, size, reply) {
    const rows = reply.rows;
    night = {
      name: name,
      size: size,
      status: reply.status,
      report: reply.report,
      result: reply.result,
      rows: rows,
      findings: reply.findings,
      completions: new Map(),
      typed: new Map(),
      isLone: new Uint8Array(rows.count),
      lone: [],
      marked: [],
      milliseconds: reply.convertMilliseconds,
    };
    for (let row = 0; row < rows.count; row++) {
      if (isLoneV(lineText(row))) {
        night.isLone[row] = 1;
        night.lone.push(row);
      }
    }
    night.findingsByRow = new Map();
    for (const finding of reply.findings) {
      if (finding.row < 0) continue;
      if (!night.findingsByRow.has(finding.row)) night.findingsByRow.set(finding.row, []);
      night.findingsByRow.get(finding.row).push(finding.text);
    }
    for (let row = 0; row < rows.count; row++) {
      if (night.findingsByRow.has(row) || night.isLone[row]) night.marked.push(row);
    }
    firstShown = 0;
    showSummary();
    showFailure();
    showFindings();
    showTable();
    showSave();
  }

  // The findings, each with a button that shows its line in the table.
  const findingsListed = 300;

  function showFindings() {
    const list = $('findings');
    const fragment = document.createDocumentFragment();
    const findings = night.findings;
    for (let i = 0; i < findings.length && i < findingsListed; i++) {
      const finding = findings[i];
      const item = document.createElement('li');
      if (finding.row >= 0) {
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = 'Line ' + finding.line;
        button.addEventListener('click', function () { goToRow(finding.row); });
        item.append(button, ': ' + finding.text);
      } else {
        item.textContent = (finding.line > 0 ? 'Line ' + finding.line + ': ' : '') + finding.text;
      }
      fragment.appendChild(item);
    }
    if (findings.length > findingsListed) {
      const more = document.createElement('li');
      more.textContent = 'and ' + (findings.length - findingsListed) +
        ' more, each shown at its line in the table.';
      fragment.appendChild(more);
    }
    list.replaceChildren(fragment);
    $('findings-box').hidden = findings.length === 0;
  }

  // Shows the page of the table that holds `row`, and puts the keyboard there.
  function goToRow(row) {
    const list = shownRows();
    const index = list ? list.indexOf(row) : row;
    if (index < 0) {
      onlyMarked.checked = false;
      goToRow(row);
      return;
    }
    firstShown = index - (index % pageSize);
    showTable();
    const tr = document.getElementById('row-' + row);
    const field = tr.querySelector('input');
    (field || tr).focus();
    tr.scrollIntoView({ block: 'center' });
  }

  function showSummary() {
    const n = night.rows.count;
    const lone = night.lone.length;
    let text = night.name + ': ' + plural(n, 'result line', 'result lines');
    if (night.status === 0) {
      text += ', ' + plural(lone, 'line', 'lines') + ' to complete by hand';
      if (night.findings.length > 0) text += ', ' + plural(night.findings.length, 'finding', 'findings');
      text += '.';
    } else {
      text += ' before the conversion stopped.';
    }
    showStatus(text + ' (Converted in ' + night.milliseconds.toFixed(1) + ' ms.)');
    $('summary').textContent = night.status === 0 && n === 0
      ? 'Nothing to check: the file gave no result line.'
      : (lone > 0 ? 'Lines with a lone V (marked) need their estimate typed in. ' : '') +
        'The report varkon printed: ' + (night.report === '' ? 'none (the whole file was converted).' : night.report);
    reviewBox.hidden = n === 0 && night.status !== 0;
  }

  const failureWords = {
    200: 'a number in it made the date arithmetic divide by zero',
    205: 'a number in it is too large for the date arithmetic',
    207: 'its Julian Date or magnitude is not a number that can be turned into a date',
  };

  function showFailure() {
    if (night.status === 0 && night.rows.count > 0) {
      failureBox.hidden = true;
      return;
    }
    let text;
    if (night.status === 0) {
      text = night.name + ' holds no observation row, so nothing was converted. An observation ' +
        'summary written by hvlog has rows that start like "0214-03 OMI CET": a digit in column 4 ' +
        'and + or - in column 5. Check that this is the .sum file of your night.';
    } else {
      const why = failureWords[night.status] || 'varkon could not go on (failure ' + night.status + ')';
      text = 'The conversion stopped at the observation row after the last line shown: ' + why +
        '. Correct that row in your observation file (columns 19 to 30 hold the Julian Date, ' +
        '32 to 35 the magnitude) and choose the file again. ' +
        plural(night.rows.count, 'line was', 'lines were') + ' converted before it; nothing has been saved.';
    }
    $('failure-text').textContent = text;
    $('failure-report').textContent = night.report === '' ? 'nothing' : night.report;
    failureBox.hidden = false;
  }

  // ---------------------------------------------------------------------
  // The table, a page of lines at a time.
  function shownRows() {
    if (onlyMarked.checked) return night.marked;
    return null;  // all rows
  }

  function showTable() {
    const list = shownRows();
    const total = list ? list.length : night.rows.count;
    if (firstShown >= total) firstShown = Math.max(0, total - (total % pageSize || pageSize));
    const last = Math.min(total, firstShown + pageSize);
    const fragment = document.createDocumentFragment();
    for (let i = firstShown; i < last; i++) fragment.appendChild(rowElement(list ? list[i] : i));
    rowsBody.replaceChildren(fragment);
    pageLabel.textContent = total === 0 ? 'no lines'
      : 'lines ' + (firstShown + 1) + ' to ' + last + ' of ' + total;
    previousPage.disabled = firstShown === 0;
    nextPage.disabled = last >= total;
  }

  function rowElement(row) {
    const text = lineText(row);
    const tr = document.createElement('tr');
    tr.id = 'row-' + row;
    const th = document.createElement('th');
    th.scope = 'row';
    th.textContent = night.rows.sourceLine ? String(night.rows.sourceLine[row]) : String(row + 1);
    tr.appendChild(th);
    const td = document.createElement('td');
    const code = document.createElement('code');
    code.className = 'line';
    const lone = night.isLone[row] === 1;
    tr.tabIndex = -1;
    if (lone) tr.classList.add('to-complete');
    fillLine(code, row, text, lone);
    td.appendChild(code);
    const findings = night.findingsByRow.get(row);
    if (findings) {
      tr.classList.add('finding');
      for (const finding of findings) {
        const note = document.createElement('span');
        note.className = 'finding-text';
        note.textContent = finding;
        td.appendChild(note);
      }
    }
    if (lone) td.appendChild(completionField(row, code, text));
    tr.appendChild(td);
    return tr;
  }

  function fillLine(code, row, text, lone) {
    const estimate = night.completions.get(row);
    if (!lone) {
      code.textContent = text;
      return;
    }
    const head = document.createTextNode(text.slice(0, text.length - 2));
    const put = document.createElement('mark');
    put.className = estimate === undefined ? 'to-complete' : 'completed';
    put.textContent = estimate === undefined ? 'V' : estimate;
    code.replaceChildren(head, put, document.createTextNode(text.slice(text.length - 1)));
  }

  function completionField(row, code, text) {
    const box = document.createElement('div');
    box.className = 'complete';
    const id = 'estimate-' + row;
    const label = document.createElement('label');
    label.htmlFor = id;
    const lineNumber = night.rows.sourceLine ? night.rows.sourceLine[row] : row + 1;
    label.textContent = 'Estimate for line ' + lineNumber + ' (' + text.slice(0, 10).trim() + ')';
    const input = document.createElement('input');
    input.type = 'text';
    input.id = id;
    input.autocomplete = 'off';
    input.spellcheck = false;
    input.placeholder = 'e.g. a 3 V 4 145';
    input.value = night.typed.get(row) || '';
    const shown = document.createElement('output');
    shown.htmlFor = id;
    shown.setAttribute('aria-live', 'polite');
    input.addEventListener('input', function () { takeEstimate(row, input, shown, code, text); });
    box.append(label, input, shown);
    if (input.value !== '') takeEstimate(row, input, shown, code, text);
    return box;
  }

  let typedSerial = 0;

  // The typed text, made canonical by the core, goes in where the V stands.
  function takeEstimate(row, input, shown, code, text) {
    const typed = input.value;
    night.typed.set(row, typed);
    const serial = ++typedSerial;
    input.dataset.serial = String(serial);
    if (typed.trim() === '') {
      night.completions.delete(row);
      shown.textContent = '';
      fillLine(code, row, text, true);
      return;
    }
    if (!/^[\x20-\x7e]*$/.test(typed)) {
      night.completions.delete(row);
      shown.textContent = 'Use plain letters, digits, blanks and - only.';
      fillLine(code, row, text, true);
      return;
    }
    core.normalise(typed).then(function (estimate) {
      if (input.dataset.serial !== String(serial)) return;  // typed on since
      if (estimate === 'V') {
        night.completions.delete(row);
        shown.textContent = 'Not an estimate varkon reads (like a2V3b or a 3 V 4 145): the line keeps its V.';
      } else {
        night.completions.set(row, estimate);
        shown.textContent = 'Written as ' + estimate;
      }
      fillLine(code, row, text, true);
      showSave();
    });
  }

  // ---------------------------------------------------------------------
  // Saving.
  function resultName(name) {
    const stem = name.replace(/\.[^./\\]*$/, '');
    return (stem === '' ? 'result' : stem) + '.txt';
  }

  function showSave() {
    if (night.status !== 0 || night.rows.count === 0) {
      saveBox.hidden = true;
      return;
    }
    const left = night.lone.length - night.completions.size;
    $('save-note').textContent = 'Saves ' + resultName(night.name) + '. ' +
      (left === 0 ? 'Every line has its estimate.'
        : plural(left, 'line still has', 'lines still have') + ' a lone V: complete ' +
          (left === 1 ? 'it' : 'them') + ' before you send the file to Lumida.');
    saveBox.hidden = false;
  }

  function resultBytes() {
    if (night.completions.size === 0) return night.result;
    const parts = [];
    let from = 0;
    const starts = night.rows.lineStart;
    const rows = Array.from(night.completions.keys()).sort(function (a, b) { return a - b; });
    for (const row of rows) {
      const text = completedText(row, lineText(row));
      parts.push(night.result.subarray(from, starts[row]));
      const line = new Uint8Array(text.length + 2);
      for (let i = 0; i < text.length; i++) line[i] = text.charCodeAt(i);
      line[text.length] = 13;
      line[text.length + 1] = 10;
      parts.push(line);
      from = starts[row + 1];
    }
    parts.push(night.result.subarray(from));
    return new Blob(parts);
  }

  downloadButton.addEventListener('click', function () {
    const data = resultBytes();
    const blob = data instanceof Blob ? data : new Blob([data]);
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([blob], { type: 'application/octet-stream' }));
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
