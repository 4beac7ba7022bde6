#!/usr/bin/python3
# Prints everything mutagen reads from the tags of a file, one line per
# frame, comment or picture (pictures as a hash of their bytes), for the tag
# writer's tests to compare before and after an edit. The ID3 version is not
# printed: the writer turns every tag into v2.4.
import hashlib
import sys

import mutagen
from mutagen.flac import FLAC

path = sys.argv[1]
f = mutagen.File(path)
if isinstance(f, FLAC):
    print('length=%.3f' % f.info.length)
    for k, v in f.tags or []:
        print('comment=%s=%s' % (k.upper(), v))
    for p in f.pictures:
        print('picture=%d:%s:%s:%s' % (p.type, p.mime, p.desc, hashlib.sha256(p.data).hexdigest()))
else:
    tags = f.tags
    for key in sorted(tags.keys()):
        fr = tags[key]
        if fr.FrameID == 'APIC':
            print('frame=%s=%d:%s:%s:%s' % (key, fr.type, fr.mime, fr.desc, hashlib.sha256(fr.data).hexdigest()))
        elif hasattr(fr, 'text'):
            print('frame=%s=%s' % (key, '|'.join(str(x) for x in fr.text)))
        else:
            print('frame=%s=%r' % (key, fr))
