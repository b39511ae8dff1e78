"""Reads each DXF file given with ezdxf's recover reader and prints one line
per file: the name, whether the auditor found errors, and the count of each
modelspace entity type, e.g. "a.dxf ok LINE=5 TEXT=2"."""
import collections
import os
import sys

from ezdxf import recover

for path in sys.argv[1:]:
    try:
        doc, auditor = recover.readfile(path)
    except Exception as error:  # a file ezdxf cannot take at all
        print(os.path.basename(path), "unreadable", repr(error).replace(" ", "_"))
        continue
    counts = collections.Counter(e.dxftype() for e in doc.modelspace())
    state = "errors" if auditor.has_errors else "ok"
    print(os.path.basename(path), state, " ".join("%s=%d" % kv for kv in sorted(counts.items())))
