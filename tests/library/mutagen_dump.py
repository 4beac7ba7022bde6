#!/usr/bin/python3
# Prints everything mutagen reads from the tags of a file, one line per
# frame, comment or picture (pictures as a hash of their bytes), for the tag
# writer's tests to compare before and after an edit. The ID3 version is not
# printed: the writer turns every tag into v2.4. The frames of a chapter or
# table of contents follow it, indented; frames mutagen cannot decode (an
# encrypted one) are printed as a hash of their content.
import hashlib
import sys

import mutagen
from mutagen.flac import FLAC


def digest(data):
    return hashlib.sha256(data).hexdigest()


def frames(tags, indent):
    for key in sorted(tags.keys()):
        fr = tags[key]
        if fr.FrameID == 'APIC':
            print('%sframe=%s=%d:%s:%s:%s' % (indent, key, fr.type, fr.mime, fr.desc, digest(fr.data)))
        elif fr.FrameID == 'CHAP':
            print('%sframe=%s=%d-%d:%d-%d' % (indent, key, fr.start_time, fr.end_time, fr.start_offset,
                                              fr.end_offset))
            frames(fr.sub_frames, indent + '  ')
        elif fr.FrameID == 'CTOC':
            print('%sframe=%s=%d:%s' % (indent, key, fr.flags, ','.join(fr.child_element_ids)))
            frames(fr.sub_frames, indent + '  ')
        elif hasattr(fr, 'text'):
            print('%sframe=%s=%s' % (indent, key, '|'.join(str(x) for x in fr.text)))
        else:
            print('%sframe=%s=%r' % (indent, key, fr))


path = sys.argv[1]
f = mutagen.File(path)
if isinstance(f, FLAC):
    print('length=%.3f' % f.info.length)
    for k, v in f.tags or []:
        print('comment=%s=%s' % (k.upper(), v))
    for p in f.pictures:
        print('picture=%d:%s:%s:%s' % (p.type, p.mime, p.desc, digest(p.data)))
else:
    tags = f.tags
    frames(tags, '')
    v22 = tags.version[1] == 2
    for raw in tags.unknown_frames:
        print('unknown=%s=%s' % (raw[:3 if v22 else 4].decode('latin-1'), digest(raw[6 if v22 else 10:])))
