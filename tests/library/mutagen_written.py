#!/usr/bin/python3
# Prints what mutagen reads from a file the tag writer wrote, one
# "name=value" a line, for the tag writer's tests.
import sys

import mutagen
from mutagen.flac import FLAC
from mutagen.id3 import ID3

path = sys.argv[1]
f = mutagen.File(path)
if isinstance(f, FLAC):
    print('vendor=%s' % f.tags.vendor)
    for k, v in f.tags:
        print('comment=%s=%s' % (k, v))
    for p in f.pictures:
        print('picture=%d:%d' % (p.type, len(p.data)))
else:
    t = ID3(path, translate=False)
    print('version=%d.%d.%d' % t.version)
    for key, fr in sorted(t.items()):
        if key.startswith('APIC'):
            print('frame=APIC:%d:%d' % (fr.type, len(fr.data)))
        elif hasattr(fr, 'text'):
            print('frame=%s=%s' % (key, '/'.join(str(x) for x in fr.text)))
        else:
            print('frame=%s' % key)
