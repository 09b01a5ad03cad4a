// What the core hands the page, told once: the outputs it leaves in the
// module's memory, the fields of each record in them, their flags and the
// counts. The core takes its names from the C++ header this script writes
// (build time); the page and the workers take theirs from the same table,
// which wrap-core.js puts into the core's script as VARKON_PROTOCOL.
//   node protocol.js OUTPUT.h
'use strict';

const protocol = {
  // The outputs, in the order `varkon_web_output` numbers them.
  outputs: [
    'entries',             // per reviewed line, the fields of `entry`
    'findings',            // per finding, the fields of `finding`
    'texts',               // the findings' texts, one after the other
    'lines',               // the result lines of the reviewed rows, each with CR LF
    'report',              // the report the program prints when it stops, without CR LF
    'numbers',             // the counts of the review, `number`
    'result',              // the conversion alone: the result file's bytes as the program leaves it
    'result_entries',      // per whole line of `result`: `entry`
    'conversion_numbers',  // `conversion_number`
    'typed',               // a typed estimate's review: `typed_number`, then its text
    'relay_numbers',       // the conversion's side of the review: `relay_number`
    // What the page looks up in a review, each a list of 32-bit integers
    // but for the table of groups:
    'first_finding',       // per entry, where its findings begin; then their count
    'shown',               // the entries of the table (the lines of the file)
    'lone',                // the entries with a lone V to type (none after a stop)
    'warned',              // the entries with findings other than a lone V
    'group_table',         // per kind of finding, `group`: its entries in `group_entries`
    'group_entries',       // each kind's entries, kind after kind
    'whole_file_findings', // the findings on the whole file
  ],
  // The fields of one reviewed line, each a double.
  entry: ['line', 'result_start', 'result_size', 'flags'],
  entry_flags: {
    is_row: 1,      // an observation row (else a line with findings of its own)
    converted: 2,   // its whole result line was formed
    lone_v: 8,      // its result line carries a lone V to complete by hand
    stops_here: 16, // the conversion stops at this row
  },
  // The fields of one finding, each a double.
  finding: ['entry', 'line', 'column', 'flags', 'kind', 'severity', 'text_start', 'text_size',
    'hint_start', 'hint_size'],
  finding_flags: {
    to_complete: 1,  // a lone V to complete by hand (else a warning)
    whole_file: 2,   // about the whole file, not one line
  },
  // The kinds of findings as the review names them; a kind the core does
  // not find here is handed over as `other`.
  finding_kinds: [
    'lone_v', 'estimate_changed', 'not_a_number', 'implausible_date', 'shifted_columns',
    'near_row', 'cut_line', 'after_end_mark', 'stop', 'not_text', 'no_rows',
    'estimate_replaced', 'estimate_too_far_down', 'tab', 'unknown_constellation',
    'empty_constellation', 'star_field_without_blank', 'not_ascii', 'short_row', 'repeated_row',
    'date_far_from_night', 'utf16_file', 'binary_file', 'other',
  ],
  // How a finding is printed: where the conversion stops, what the result
  // loses or gets wrong, what may be meant so.
  finding_severities: ['error', 'warning', 'note'],
  // The counts of a review, each a double; `result_is_lines` is 1 when the
  // rows' result lines, each with CR LF, are the result file the program
  // leaves, byte for byte and none left over (what the page saves).
  // `stop_entry` and `stop_finding` are the entry and the finding of the
  // stop, -1 when there is none.
  number: ['status', 'stopped', 'rows', 'result_lines', 'to_complete', 'warnings',
    'result_bytes', 'lines_read', 'result_is_lines', 'stop_entry', 'stop_finding'],
  // A kind of finding's group, each a double: where its entries start in
  // `group_entries`, how many, and its findings (after a stop, no lone V).
  group: ['start', 'size', 'findings'],
  // The conversion's side of the review, once it has handed out its last
  // batch: the observation file's fingerprint (64-bit FNV-1a of its bytes)
  // in two 32-bit halves, by which the page keeps the estimates typed for it.
  relay_number: ['fingerprint_high', 'fingerprint_low'],
  // The conversion alone: its exit status, 1 when a run-time error stopped it.
  conversion_number: ['status', 'stopped'],
  // A typed estimate's review: the length of what is written, the number of
  // findings; the text then holds what is written and each finding's text
  // and hint, each ended by a line feed.
  typed_number: ['written_size', 'findings'],
};

// The C++ header: one enum a list, the flags as they are.
function header() {
  const out = [
    '// Written by web/core/protocol.js from its table: what the core hands the page.',
    '#pragma once',
    '#include <cstddef>',
    'namespace varkon::web {',
  ];
  function list(name, items) {
    out.push(`enum ${name} : int {`);
    items.forEach((item, i) => out.push(`    ${name}_${item} = ${i},`));
    out.push('};');
    out.push(`inline constexpr std::size_t ${name}_count = ${items.length};`);
  }
  function flags(name, table) {
    out.push(`enum ${name} : unsigned {`);
    for (const [item, value] of Object.entries(table)) out.push(`    ${name}_${item} = ${value},`);
    out.push('};');
  }
  list('output', protocol.outputs);
  list('entry_field', protocol.entry);
  flags('entry_flag', protocol.entry_flags);
  list('finding_field', protocol.finding);
  flags('finding_flag', protocol.finding_flags);
  list('finding_kind_index', protocol.finding_kinds);
  list('finding_severity_index', protocol.finding_severities);
  out.push('inline constexpr const char* finding_kind_names[] = {');
  for (const kind of protocol.finding_kinds) out.push(`    "${kind}",`);
  out.push('};');
  list('number', protocol.number);
  list('conversion_number', protocol.conversion_number);
  list('typed_number', protocol.typed_number);
  list('relay_number', protocol.relay_number);
  list('group_field', protocol.group);
  out.push('}  // namespace varkon::web', '');
  return out.join('\n');
}

// The same table as the page reads it: each list also as names to indices.
function forPage() {
  const page = {};
  for (const [name, value] of Object.entries(protocol)) {
    if (!Array.isArray(value)) {
      page[name] = value;
      continue;
    }
    const indices = {};
    value.forEach((item, i) => { indices[item] = i; });
    page[name] = { names: value, index: indices, size: value.length };
  }
  return page;
}

module.exports = { protocol, forPage };

if (require.main === module) {
  require('fs').writeFileSync(process.argv[2], header());
}
