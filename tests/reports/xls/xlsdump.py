#!/usr/bin/python3
"""Reads Excel 97-2003 workbooks with xlrd for the workbook tests.

Usage: xlsdump.py OUT.json FILE...

For each file it writes what xlrd reads (cell values, fonts, cell formats,
merged cells, column widths, with formatting info), the digest of every
stream of the container, and the problems a record-level check of the
workbook stream finds: the string table and its CONTINUE records, EXTSST,
INDEX, DBCELL and DIMENSIONS against the records they point to.
"""
import hashlib
import json
import struct
import sys

import xlrd
import xlrd.compdoc

CELL_TYPES = {0x0006, 0x0201, 0x0203, 0x0204, 0x0205, 0x027E, 0x00BD, 0x00BE, 0x00FD, 0x00D6}


def records(stream):
    pos = 0
    out = []
    while pos + 4 <= len(stream):
        rtype, size = struct.unpack_from('<HH', stream, pos)
        if rtype == 0 and size == 0:
            if any(stream[pos:]):
                out.append((pos, None, b''))  # junk after the padding
            break
        out.append((pos, rtype, stream[pos + 4:pos + 4 + size]))
        pos += 4 + size
    return out


def cell_span(rtype, data):
    row, first = struct.unpack_from('<HH', data, 0)
    last = first
    if rtype in (0x00BD, 0x00BE):
        last = struct.unpack_from('<H', data, len(data) - 2)[0]
    return row, first, last


def check_sst(recs, index, problems):
    """Walks the SST and its CONTINUE records; returns each string's stream offset."""
    parts = [(recs[index][0], recs[index][2])]
    k = index + 1
    while k < len(recs) and recs[k][1] == 0x003C:
        parts.append((recs[k][0], recs[k][2]))
        k += 1
    total, unique = struct.unpack_from('<ii', parts[0][1], 0)
    part, pos = 0, 8
    starts = []

    def remaining():
        return len(parts[part][1]) - pos

    def take(n):
        nonlocal part, pos
        out = b''
        while len(out) < n:
            if remaining() == 0:
                part += 1
                pos = 0
            chunk = parts[part][1][pos:pos + n - len(out)]
            out += chunk
            pos += len(chunk)
        return out

    for i in range(unique):
        if remaining() == 0:
            part += 1
            pos = 0
        starts.append((parts[part][0] + 4 + pos, pos + 4))
        avail = remaining()
        cch, flags = struct.unpack('<HB', take(3))
        head = 3 + (2 if flags & 8 else 0) + (4 if flags & 4 else 0)
        first = 0 if cch == 0 else (2 if flags & 1 else 1)
        if avail < head + first:
            problems.append('SST string %d: header and first character split' % i)
        runs = struct.unpack('<H', take(2))[0] if flags & 8 else 0
        ext = struct.unpack('<I', take(4))[0] if flags & 4 else 0
        wide = flags & 1
        units = []
        while len(units) < cch:
            if remaining() == 0:
                part += 1
                pos = 0
                wide = parts[part][1][0] & 1
                pos = 1
                if units and 0xD800 <= units[-1] <= 0xDBFF:
                    problems.append('SST string %d: surrogate pair split' % i)
                continue
            if wide:
                units.append(struct.unpack('<H', take(2))[0])
            else:
                units.append(take(1)[0])
        for r in range(runs):
            if remaining() < 4 and remaining() != 0:
                problems.append('SST string %d: formatting run split' % i)
            take(4)
        take(ext)
    if part != len(parts) - 1 or remaining() != 0:
        problems.append('SST: %d bytes left after %d strings' % (remaining(), unique))
    return unique, starts


def check_stream(stream):
    problems = []
    recs = records(stream)
    if recs and recs[-1][1] is None:
        problems.append('bytes after the last record')
    by_pos = {r[0]: r for r in recs}
    sst_index = [i for i, r in enumerate(recs) if r[1] == 0x00FC]
    ext = [r for r in recs if r[1] == 0x00FF]
    if sst_index:
        unique, starts = check_sst(recs, sst_index[0], problems)
        if ext:
            data = ext[0][2]
            dsst = struct.unpack_from('<H', data, 0)[0]
            if dsst != max(unique // 128 + 1, 8):
                problems.append('EXTSST bucket size %d' % dsst)
            buckets = (len(data) - 2) // 8
            if buckets != (unique + dsst - 1) // dsst:
                problems.append('EXTSST has %d buckets for %d strings' % (buckets, unique))
            for b in range(min(buckets, len(starts[::dsst]))):
                ib, cb = struct.unpack_from('<IH', data, 2 + 8 * b)
                if (ib, cb) != starts[b * dsst]:
                    problems.append('EXTSST bucket %d points at %d/%d, string at %d/%d'
                                    % (b, ib, cb, starts[b * dsst][0], starts[b * dsst][1]))
        else:
            problems.append('no EXTSST')

    for pos, rtype, data in recs:
        if rtype == 0x0085:
            offset = struct.unpack_from('<I', data, 0)[0]
            if offset not in by_pos or by_pos[offset][1] != 0x0809:
                problems.append('BOUNDSHEET points at %d, not a BOF' % offset)

    # Worksheets: from each top-level BOF of type 0x10 to its EOF.
    i = 0
    while i < len(recs):
        pos, rtype, data = recs[i]
        if rtype == 0x0809 and struct.unpack_from('<H', data, 2)[0] == 0x10:
            depth, j = 0, i
            sheet = []
            while j < len(recs):
                if recs[j][1] == 0x0809:
                    depth += 1
                if depth == 1:
                    sheet.append(recs[j])
                if recs[j][1] == 0x000A:
                    depth -= 1
                    if depth == 0:
                        break
                j += 1
            check_sheet(sheet, by_pos, problems, pos)
            i = j
        i += 1
    return problems


def check_sheet(sheet, by_pos, problems, start):
    cells = [(p, t, d) for p, t, d in sheet if t in CELL_TYPES]
    spans = [cell_span(t, d) for p, t, d in cells]
    keys = [(r, c) for r, c, _ in spans]
    if keys != sorted(keys):
        problems.append('sheet at %d: cells out of order' % start)
    dims = [d for p, t, d in sheet if t == 0x0200]
    if dims and spans:
        got = struct.unpack_from('<IIHH', dims[0], 0)
        want = (min(s[0] for s in spans), max(s[0] for s in spans) + 1,
                min(s[1] for s in spans), max(s[2] for s in spans) + 1)
        if got != want:
            problems.append('sheet at %d: DIMENSIONS %s, cells %s' % (start, got, want))
    index = [d for p, t, d in sheet if t == 0x020B]
    dbcells = [p for p, t, d in sheet if t == 0x00D7]
    if not index:
        return
    data = index[0]
    _, rw_mic, rw_mac, ib_xf = struct.unpack_from('<IIII', data, 0)
    pointers = list(struct.unpack_from('<%dI' % ((len(data) - 16) // 4), data, 16))
    if spans and (rw_mic, rw_mac) != (min(s[0] for s in spans), max(s[0] for s in spans) + 1):
        problems.append('sheet at %d: INDEX rows %d-%d' % (start, rw_mic, rw_mac))
    if ib_xf and (ib_xf not in by_pos or by_pos[ib_xf][1] != 0x0055):
        problems.append('sheet at %d: INDEX does not point at DEFCOLWIDTH' % start)
    if pointers != dbcells:
        problems.append('sheet at %d: INDEX points at %s, DBCELLs at %s' % (start, pointers, dbcells))
    for db in dbcells:
        d = by_pos[db][2]
        back = struct.unpack_from('<I', d, 0)[0]
        first_row = db - back
        if first_row not in by_pos or by_pos[first_row][1] != 0x0208:
            problems.append('DBCELL at %d does not point back at a ROW' % db)
            continue
        rows = []
        p = first_row
        while by_pos[p][1] == 0x0208:
            rows.append(struct.unpack_from('<H', by_pos[p][2], 0)[0])
            p += 4 + len(by_pos[p][2])
        p = first_row + 20
        for n, off in enumerate(struct.unpack_from('<%dH' % ((len(d) - 4) // 2), d, 4)):
            p += off
            rec = by_pos.get(p)
            if rec is None or (rec[1] in CELL_TYPES and struct.unpack_from('<H', rec[2], 0)[0] != rows[n]):
                problems.append('DBCELL at %d: entry %d does not point at row %d' % (db, n, rows[n]))


def cell_value(cell):
    if cell.ctype == xlrd.XL_CELL_TEXT:
        return cell.value
    if cell.ctype == xlrd.XL_CELL_NUMBER:
        return repr(cell.value)
    return str(cell.value)


def dump(path):
    out = {'path': path}
    try:
        raw = open(path, 'rb').read()
        doc = xlrd.compdoc.CompDoc(raw, logfile=open('/dev/null', 'w'))
        out['streams'] = {}
        workbook = None
        for entry in doc.dirlist:
            if entry.etype == 2:
                # Each stream is read once: the reader refuses a second pass over the same sectors.
                data = doc.get_named_stream(entry.name)
                if data is not None:
                    out['streams'][entry.name] = hashlib.sha256(data).hexdigest()
                    if entry.name == 'Workbook':
                        workbook = data
        out['problems'] = check_stream(workbook)
        book = xlrd.open_workbook(path, formatting_info=True, logfile=open('/dev/null', 'w'))
        out['fonts'] = [[f.name, f.height, f.bold, f.italic, f.colour_index, f.character_set, f.underline_type]
                        for f in book.font_list]
        out['xfs'] = [[x.font_index, x.format_key, x.is_style, x.parent_style_index,
                       [x.alignment.hor_align, x.alignment.vert_align, x.alignment.text_wrapped],
                       [x.border.top_line_style, x.border.bottom_line_style, x.border.left_line_style,
                        x.border.right_line_style],
                       [x.background.fill_pattern, x.background.pattern_colour_index,
                        x.background.background_colour_index]]
                      for x in book.xf_list]
        out['sheets'] = []
        for sh in book.sheets():
            cells = []
            for r in range(sh.nrows):
                for c in range(sh.ncols):
                    cell = sh.cell(r, c)
                    if cell.ctype != xlrd.XL_CELL_EMPTY or cell.xf_index not in (None, 15):
                        cells.append([r, c, cell.ctype, cell_value(cell), cell.xf_index])
            out['sheets'].append({
                'name': sh.name,
                'nrows': sh.nrows,
                'cells': cells,
                'merged': sorted(list(m) for m in sh.merged_cells),
                'widths': {str(k): v.width for k, v in sorted(sh.colinfo_map.items()) if k < 32},
            })
        out['ok'] = True
    except Exception as e:  # the test reports what failed
        out['ok'] = False
        out['error'] = '%s: %s' % (type(e).__name__, e)
    return out


def main():
    result = [dump(p) for p in sys.argv[2:]]
    with open(sys.argv[1], 'w', encoding='utf-8') as f:
        json.dump(result, f, ensure_ascii=False)


if __name__ == '__main__':
    main()
