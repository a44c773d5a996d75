#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into tests/fuzz/corpus/<target>/.

The seeds are committed; run this again only to change them. Each seed is kept small (a
few KB) so that the fuzzer mutates structure, not bulk. MP3 seeds are made with the
`lame` encoder from a short synthetic tone.

    tests/fuzz/make_seeds.py [target ...]
"""
import io
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
MAX_SEED = 4096
# The book targets split their input into files on this byte.
SEPARATOR = b"\x01"


def write_seeds(target, seeds):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        if len(data) > MAX_SEED:
            raise SystemExit(f"{target}/{name}: {len(data)} bytes, more than {MAX_SEED}")
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


def tone(rate, seconds, channels, bits=16):
    """A sine tone with a little of a second one on the right, as PCM bytes."""
    frames = int(rate * seconds)
    out = bytearray()
    for i in range(frames):
        left = math.sin(2 * math.pi * 440 * i / rate) * 0.5
        right = math.sin(2 * math.pi * 660 * i / rate) * 0.3
        for value in (left, right)[:channels]:
            if bits == 8:
                out += struct.pack("<B", int(128 + value * 127))
            else:
                out += struct.pack("<h", int(value * 32767))
    return bytes(out)


# ---- MP3 ------------------------------------------------------------------------------

def lame(pcm, rate, channels, options):
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "in.wav")
        mp3 = os.path.join(folder, "out.mp3")
        with wave.open(source, "wb") as w:
            w.setnchannels(channels)
            w.setsampwidth(2)
            w.setframerate(rate)
            w.writeframes(pcm)
        subprocess.run(["lame", "--quiet", "--resample", str(rate / 1000), *options, source, mp3], check=True)
        with open(mp3, "rb") as f:
            return f.read()


def cut(data, limit=3000):
    """The first frames of a stream, an ID3v1 tag at its end kept."""
    if len(data) <= limit:
        return data
    tail = data[-128:] if data[-128:-125] == b"TAG" else b""
    return data[:limit - len(tail)] + tail


def mp3_seeds():
    seeds = {}
    variants = {
        # MPEG-1 Layer III at each of its rates, CBR without the encoder's tag.
        "mpeg1_44k_cbr_stereo.mp3": (44100, 2, ["-b", "128", "-t"]),
        "mpeg1_48k_cbr_mono.mp3": (48000, 1, ["-b", "64", "-t"]),
        "mpeg1_32k_cbr_joint.mp3": (32000, 2, ["-b", "64", "-t", "-m", "j"]),
        # VBR with a Xing header and the encoder's tag (delay and padding).
        "mpeg1_44k_vbr_xing.mp3": (44100, 2, ["-V", "6"]),
        "mpeg1_cbr_info_tag.mp3": (44100, 1, ["-b", "64"]),
        # MPEG-2 (half rates) and MPEG-2.5 (quarter rates).
        "mpeg2_22k_cbr.mp3": (22050, 1, ["-b", "24", "-t"]),
        "mpeg2_24k_vbr_xing.mp3": (24000, 2, ["-V", "7"]),
        "mpeg2_16k_dual.mp3": (16000, 2, ["-b", "32", "-t", "-m", "d"]),
        "mpeg25_8k_cbr.mp3": (8000, 1, ["-b", "8", "-t"]),
        "mpeg25_11k_vbr_xing.mp3": (11025, 1, ["-V", "8"]),
        "mpeg25_12k_stereo.mp3": (12000, 2, ["-b", "16", "-t"]),
        # Tags before and after the audio.
        "id3v2_then_audio.mp3": (22050, 1, ["-b", "24", "-t", "--id3v2-only", "--tt", "Chapter one",
                                            "--ta", "Reader"]),
        "id3v2_padded_vbr.mp3": (16000, 1, ["-V", "8", "--id3v2-only", "--pad-id3v2-size", "32",
                                            "--tt", "Title"]),
        "id3v1_after_audio.mp3": (8000, 1, ["-b", "8", "-t", "--id3v1-only", "--tt", "Title", "--tn", "3"]),
        "bit_reservoir_off.mp3": (32000, 1, ["-b", "48", "-t", "--nores"]),
    }
    for name, (rate, channels, options) in variants.items():
        seeds[name] = cut(lame(tone(rate, 0.25, channels), rate, channels, options))

    # Damage the reader must step over: bytes between frames, a stray sync word, the
    # wrapper header some players put in front, a tag after the audio.
    plain = lame(tone(22050, 0.25, 1), 22050, 1, ["-b", "24", "-t"])
    frame = 72000 * 24 // 22050
    seeds["junk_between_frames.mp3"] = cut(plain[:frame * 2] + b"\xff\xfb\x00junk" + plain[frame * 2:])
    seeds["junk_before_first_frame.mp3"] = cut(b"\x00\xff\xe2junk\xff" * 4 + plain)
    wrapper = b"AiD\x01" + struct.pack("<H", 16) + b"\x00" * 10
    seeds["wrapper_header.mp3"] = cut(wrapper + plain)
    seeds["ape_tag_after_audio.mp3"] = cut(plain[:frame * 4] + b"APETAGEX" + b"\x00" * 24)
    seeds["two_id3v2_tags.mp3"] = cut(b"ID3\x03\x00\x00\x00\x00\x00\x05hello" +
                                      b"ID3\x04\x00\x10\x00\x00\x00\x00" + b"\x00" * 10 + plain)
    return seeds


# ---- WAVE -----------------------------------------------------------------------------

def chunk(ckid, body, size=None):
    data = ckid + struct.pack("<I", len(body) if size is None else size) + body
    return data + (b"\x00" if len(body) % 2 else b"")


def riff(*chunks, form=b"WAVE", size=None):
    body = form + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body) if size is None else size) + body


def fmt(tag, channels, rate, bits, extra=None):
    block = max(1, channels * bits // 8)
    body = struct.pack("<HHIIHH", tag, channels, rate, rate * block, block, bits)
    if extra is not None:
        body += struct.pack("<H", len(extra)) + extra
    return chunk(b"fmt ", body)


def adpcm_codes(count, blocked):
    codes = bytearray()
    for i in range(count):
        if blocked and i % 1152 == 0:
            codes += struct.pack("<hBB", 0, 20, 0)
            continue
        codes.append((i * 37 + (i >> 3) * 11) & 0xFF)
    return bytes(codes)


def wave_seeds():
    pcm16 = tone(8000, 0.1, 1)
    pcm16_stereo = tone(11025, 0.05, 2)
    pcm8 = tone(8000, 0.1, 1, bits=8)
    info = chunk(b"LIST", b"INFO" + chunk(b"INAM", b"Note\x00"))
    return {
        "pcm16_mono.wav": riff(fmt(1, 1, 8000, 16), chunk(b"data", pcm16)),
        "pcm16_stereo.wav": riff(fmt(1, 2, 11025, 16), chunk(b"data", pcm16_stereo)),
        "pcm8_mono.wav": riff(fmt(1, 1, 8000, 8), chunk(b"data", pcm8)),
        "pcm8_odd_length.wav": riff(fmt(1, 1, 8000, 8), chunk(b"data", pcm8[:101]), info),
        "plain_tag.wav": riff(fmt(0xDA02, 1, 8000, 16, b""), chunk(b"data", pcm16[:800])),
        "adpcm_stream.wav": riff(fmt(0xDA01, 1, 22050, 4, b""), chunk(b"data", adpcm_codes(900, False))),
        "adpcm_blocks.wav": riff(fmt(0xDA03, 1, 22050, 4, b"\x00\x00"),
                                 chunk(b"data", adpcm_codes(1500, True))),
        "adpcm_blocks_stereo.wav": riff(fmt(0xDA03, 2, 16000, 4, b"\x00\x00"),
                                        chunk(b"data", adpcm_codes(1200, True))),
        "mpeg_tag_refused.wav": riff(fmt(0x50, 1, 22050, 0, b"\x00" * 22), chunk(b"data", b"\xff\xf3" * 64)),
        "extensible_fmt.wav": riff(fmt(0xFFFE, 2, 48000, 16, b"\x10\x00\x03\x00\x00\x00" + b"\x01" * 16),
                                   chunk(b"data", pcm16[:640])),
        # Chunks the reader has to pass by, in odd places and sizes.
        "list_before_fmt.wav": riff(info, chunk(b"junk", b"abc"), fmt(1, 1, 8000, 16), chunk(b"fact", b"\x10\x00\x00\x00"),
                                    chunk(b"data", pcm16[:400])),
        "data_before_fmt.wav": riff(chunk(b"data", pcm16[:400]), fmt(1, 1, 8000, 16)),
        "data_longer_than_file.wav": riff(fmt(1, 1, 8000, 16), chunk(b"data", pcm16[:300], size=100000)),
        "riff_size_wrong.wav": riff(fmt(1, 1, 8000, 16), chunk(b"data", pcm16[:300]), size=12),
        "fmt_too_short.wav": riff(chunk(b"fmt ", b"\x01\x00\x01\x00\x40\x1f"), chunk(b"data", pcm16[:64])),
        "fmt_larger_than_area.wav": riff(fmt(1, 1, 8000, 16, b"\x00" * 150), chunk(b"data", pcm16[:200])),
        "no_data_chunk.wav": riff(fmt(1, 1, 8000, 16), info),
        "zero_channels.wav": riff(fmt(1, 0, 8000, 16), chunk(b"data", pcm16[:64])),
        "rifx_not_riff.wav": b"RIFX" + riff(fmt(1, 1, 8000, 16), chunk(b"data", pcm16[:64]))[4:],
    }


# ---- ZIP and EPUB ---------------------------------------------------------------------

CONTAINER = (b'<?xml version="1.0"?>\n<container version="1.0" '
             b'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>'
             b'<rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>'
             b'</rootfiles></container>\n')


def opf(version, manifest, spine, metadata=None, toc=' toc="ncx"'):
    metadata = metadata or ('<dc:title>Seed Book</dc:title><dc:creator opf:role="aut">Ann Writer</dc:creator>'
                            '<dc:language>en</dc:language><dc:identifier id="bookid">urn:uuid:1234</dc:identifier>'
                            '<meta name="cover" content="pic"/>')
    return (f'<?xml version="1.0" encoding="utf-8"?>\n<package xmlns="http://www.idpf.org/2007/opf" '
            f'version="{version}" unique-identifier="bookid"><metadata '
            f'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:opf="http://www.idpf.org/2007/opf">{metadata}'
            f'</metadata><manifest>{manifest}</manifest><spine{toc}>{spine}</spine></package>\n').encode()


def item(ident, href, media="application/xhtml+xml", extra=""):
    return f'<item id="{ident}" href="{href}" media-type="{media}"{extra}/>'


NCX = ('<?xml version="1.0" encoding="utf-8"?>\n<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" '
       'version="2005-1"><head><meta name="dtb:uid" content="urn:uuid:1234"/></head>'
       '<docTitle><text>Seed Book</text></docTitle><docAuthor><text>Ann Writer</text></docAuthor>'
       '<navMap><navPoint id="n1" playOrder="1"><navLabel><text>One</text></navLabel>'
       '<content src="Text/ch1.xhtml"/><navPoint id="n2" playOrder="2"><navLabel><text>Two</text>'
       '</navLabel><content src="Text/ch2.xhtml#c2"/></navPoint></navPoint></navMap>'
       '<pageList><pageTarget id="p1" type="normal" value="1"><navLabel><text>1</text></navLabel>'
       '<content src="Text/ch1.xhtml#p1"/></pageTarget></pageList></ncx>\n').encode()

NAV = ('<?xml version="1.0" encoding="utf-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml" '
       'xmlns:epub="http://www.idpf.org/2007/ops"><head><title>Contents</title></head><body>'
       '<nav epub:type="toc" id="toc"><ol><li><a href="Text/ch1.xhtml">One</a><ol><li>'
       '<a href="Text/ch2.xhtml#c2">Two</a></li></ol></li></ol></nav>'
       '<nav epub:type="page-list"><ol><li><a href="Text/ch1.xhtml#p1">1</a></li></ol></nav>'
       '<nav epub:type="landmarks"><ol><li><a epub:type="bodymatter" href="Text/ch1.xhtml">Start</a></li>'
       '</ol></nav></body></html>\n').encode()


def chapter(title, body):
    return (f'<?xml version="1.0" encoding="utf-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml"><head>'
            f'<title>{title}</title><link rel="stylesheet" href="../style.css" type="text/css"/></head>'
            f'<body>{body}</body></html>\n').encode()


CHAPTER1 = chapter("One", '<h1>Chapter one</h1><p id="p1">The first chapter starts. It has a fox.</p>'
                          '<p><a href="ch2.xhtml#c2">Next</a></p>')
CHAPTER2 = chapter("Two", '<h1 id="c2">Chapter two</h1><p>The second chapter &amp; its end.</p>')
EPUB2_OPF = opf("2.0", item("ncx", "toc.ncx", "application/x-dtbncx+xml") + item("ch1", "Text/ch1.xhtml") +
                item("ch2", "Text/ch2.xhtml") + item("pic", "Images/pic.png", "image/png"),
                '<itemref idref="ch1"/><itemref idref="pic"/><itemref idref="ch2" linear="no"/>')
EPUB3_OPF = opf("3.0", item("nav", "nav.xhtml", extra=' properties="nav"') + item("ch1", "Text/ch1.xhtml") +
                item("ch2", "Text/ch%32.xhtml"),
                '<itemref idref="ch1"/><itemref idref="ch2"/>',
                metadata='<dc:title>Three</dc:title><dc:creator id="c">Bo</dc:creator>'
                         '<meta refines="#c" property="role">aut</meta>'
                         '<dc:identifier id="bookid">urn:isbn:1</dc:identifier>', toc="")


def zip_bytes(entries, stream=False, zip64=False):
    """entries: (name or ZipInfo, data, compression). A stream archive has data descriptors."""
    buffer = io.BytesIO()

    class Unseekable(io.RawIOBase):
        def writable(self):
            return True

        def write(self, b):
            return buffer.write(b)

    target = Unseekable() if stream else buffer
    with zipfile.ZipFile(target, "w") as archive:
        for name, data, method in entries:
            info = name if isinstance(name, zipfile.ZipInfo) else zipfile.ZipInfo(name, (2021, 3, 4, 5, 6, 8))
            info.compress_type = method
            with archive.open(info, "w", force_zip64=zip64) as out:
                out.write(data)
    return buffer.getvalue()


STORED, DEFLATED = zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED


def epub_entries(version):
    entries = [("mimetype", b"application/epub+zip", STORED), ("META-INF/container.xml", CONTAINER, DEFLATED)]
    if version == 2:
        entries += [("OEBPS/content.opf", EPUB2_OPF, DEFLATED), ("OEBPS/toc.ncx", NCX, DEFLATED),
                    ("OEBPS/Images/pic.png", b"\x89PNG\r\n\x1a\n", STORED)]
    else:
        entries += [("OEBPS/content.opf", EPUB3_OPF, DEFLATED), ("OEBPS/nav.xhtml", NAV, DEFLATED)]
    entries += [("OEBPS/Text/ch1.xhtml", CHAPTER1, DEFLATED), ("OEBPS/Text/ch2.xhtml", CHAPTER2, DEFLATED)]
    return entries


def zip_seeds():
    text = b"A line of text that repeats. " * 20
    directory = zipfile.ZipInfo("folder/", (2020, 1, 1, 0, 0, 0))
    directory.external_attr = 0x10
    unix = zipfile.ZipInfo("link", (2020, 1, 1, 0, 0, 0))
    unix.create_system = 3
    unix.external_attr = 0o120777 << 16
    readonly = zipfile.ZipInfo("READONLY.TXT", (1999, 12, 31, 23, 59, 58))
    readonly.external_attr = 0x01 | 0x20
    stamped = zipfile.ZipInfo("stamped.txt", (2020, 5, 17, 10, 30, 42))
    # Extended timestamp: modification, access and creation times.
    stamped.extra = struct.pack("<HHBiii", 0x5455, 13, 7, 1589711442, 1589711443, 1589711444)
    seeds = {
        "stored.zip": zip_bytes([("a.txt", b"stored text\n", STORED), ("b.txt", b"", STORED)]),
        "deflated.zip": zip_bytes([("text.txt", text, DEFLATED), ("META-INF/container.xml", CONTAINER, DEFLATED)]),
        "data_descriptors.zip": zip_bytes([("one.txt", text, DEFLATED), ("two.txt", b"short", STORED)], stream=True),
        "utf8_names.zip": zip_bytes([("Bücher/Kapitel ü.txt", b"umlaut", DEFLATED),
                                     ("日本語.html", b"<p>x</p>", STORED)]),
        "attributes.zip": zip_bytes([(directory, b"", STORED), (unix, b"target", STORED),
                                     (readonly, b"ro", STORED), (stamped, b"times", DEFLATED)]),
        "zip64.zip": zip_bytes([("big.txt", text, DEFLATED)], zip64=True),
        "epub2.epub": zip_bytes(epub_entries(2)),
        "epub3.epub": zip_bytes(epub_entries(3)),
        "empty.zip": b"PK\x05\x06" + b"\x00" * 18,
    }
    # An archive whose central directory lies about the entry's size and checksum.
    lying = bytearray(zip_bytes([("lie.txt", text, DEFLATED)]))
    central = lying.rfind(b"PK\x01\x02")
    lying[central + 16:central + 28] = struct.pack("<III", 0xDEADBEEF, 10, 5)
    seeds["wrong_sizes.zip"] = bytes(lying)
    # A name in the DOS code page, without the UTF-8 flag.
    seeds["cp437_name.zip"] = zip_bytes([("cafX.txt", b"x", STORED)]).replace(b"cafX", b"caf\x82")
    return seeds


def epub_package_seeds():
    def joined(*parts):
        return SEPARATOR.join(parts)
    return {
        "epub2_ncx": joined(CONTAINER, EPUB2_OPF, NCX, b"", CHAPTER1),
        "epub3_nav": joined(CONTAINER, EPUB3_OPF, b"", NAV, CHAPTER2),
        "package_without_namespace": joined(
            CONTAINER.replace(b"OEBPS/content.opf", b"OEBPS/../OEBPS/content.opf"),
            b'<package version="2.0"><metadata><title>Bare</title></metadata><manifest>' +
            item("ch1", "Text/ch1.xhtml").encode() + b'<item id="d" href="Text/ch2.xhtml" '
            b'media-type="application/x-dtbook+xml"/><item id="s" href="p.svg" media-type="image/svg+xml"/>'
            b'</manifest><spine><itemref idref="ch1"/><itemref idref="d"/><itemref idref="s"/>'
            b'<itemref idref="missing"/></spine></package>', NCX, b"", CHAPTER1),
        "container_names_missing_package": joined(CONTAINER.replace(b"content.opf", b"gone.opf"), EPUB2_OPF, b"", b"",
                                                  CHAPTER2),
    }


# ---- DAISY 2.02 -----------------------------------------------------------------------

def ncc(head, body):
    return (f'<?xml version="1.0" encoding="utf-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml"><head>'
            f'<meta name="dc:title" content="Seed Book"/><meta name="dc:creator" content="Ann"/>'
            f'<meta name="ncc:totalTime" content="0:00:12"/>{head}</head><body>{body}</body></html>\n').encode()


def smil(body, seq=' dur="6.0s"'):
    return (f'<?xml version="1.0" encoding="utf-8"?>\n<smil><head><meta name="dc:format" content="Daisy 2.02"/>'
            f'<layout><region id="txtView"/></layout></head><body><seq{seq}>{body}</seq></body></smil>\n').encode()


def par(ident, text, begin, end, extra="", audio="a.mp3"):
    return (f'<par endsync="last" id="{ident}"{extra}><text src="{text}" id="{ident}_t"/>'
            f'<audio src="{audio}" clip-begin="npt={begin}s" clip-end="npt={end}s" id="{ident}_a"/></par>')


def daisy_seeds():
    def joined(*parts):
        return SEPARATOR.join(parts)
    nav = ('<h1 class="title" id="h1"><a href="a.smil#p1">Seed Book</a></h1>'
           '<span class="page-normal" id="pg1"><a href="a.smil#p2">1</a></span>'
           '<h2 id="h2"><a href="b.smil#p1">Part two</a></h2>'
           '<span class="page-front" id="pg2"><a href="b.smil#p2">ii</a></span>'
           '<span class="sidebar" id="sb1"><a href="b.smil#p3">Side</a></span>'
           '<span class="noteref" id="n1"><a href="c.smil#p1">1</a></span>'
           '<span class="optional-prodnote" id="pn1"><a href="c.smil#p2">Note</a></span>'
           '<div class="group" id="g1"><a href="c.smil#p1">G</a></div>')
    a = smil(par("p1", "t.html#t1", "0.000", "1.500") + par("p2", "t.html#t2", "1.500", "3.250") +
             '<par id="p3"><text src="t.html#t3" id="p3_t"/><seq><audio src="a.mp3" clip-begin="npt=3.25s" '
             'clip-end="npt=4s" id="p3_a1"/><audio src="a.mp3" clip-begin="npt=4s" clip-end="npt=6s" '
             'id="p3_a2"/></seq></par>')
    b = smil(par("p1", "t.html#t4", "0", "2") + par("p2", "t.html#t5", "0:00:02", "0:00:03.5",
                                                    extra=' system-required="pagenumber-on"') +
             par("p3", "t.html#t6", "3.5", "5", extra=' system-required="sidebar-on"'), seq=' dur="0:00:05"')
    c = smil('<par id="p1" endsync="last"><text src="t.html#t7" id="p1_t"/></par>' +
             '<par id="p2" system-required="prodnote-on"><text src="t.html#t8" id="p2_t"/>'
             '<audio src="b.mp3" clip-begin="npt=0s" clip-end="npt=1s" id="p2_a"/></par>', seq="")
    text = ('<?xml version="1.0" encoding="utf-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml"><head>'
            '<title>Text</title></head><body><h1 id="t1">Seed Book</h1><p><span id="t2">First phrase.</span> '
            '<span id="t3">Second one.</span></p><h2 id="t4">Part two</h2><p id="t5">1</p>'
            '<div class="sidebar" id="t6">Aside.</div><p id="t7"><a href="#t8">1</a> note</p>'
            '<p class="prodnote" id="t8">Producer.</p></body></html>\n').encode()
    return {
        "book_with_text": joined(ncc("", nav), a, b, c, text),
        "audio_only": joined(ncc('<meta name="ncc:multimediaType" content="audioNcc"/>',
                                 '<h1 id="h1"><a href="a.smil#p1">One</a></h1><h1 id="h2"><a href="a.smil#p3">'
                                 'Two</a></h1>'), smil(par("p1", "", "0", "1") + par("p3", "", "1", "2"))),
        "second_volume": joined(ncc('<meta name="ncc:setInfo" content="2 of 2"/>',
                                    '<h1 id="h1"><a href="b.smil#p1" rel="1 of 2">Volume one</a></h1>'
                                    '<h1 id="h2"><a href="a.smil#p1">Here</a></h1>'), a),
        "bad_clocks": joined(ncc("", '<h1 id="h1"><a href="a.smil#p1">One</a></h1>'),
                             smil(par("p1", "t.html#t1", "x", "-1") + par("p2", "t.html#t2", "5", "2") +
                                  '<par id="p3"><audio src="a.mp3" clip-begin="12:34:56.7" clip-end="npt=1h"/></par>',
                                  seq=' dur="abc"')),
    }


# ---- HTML -----------------------------------------------------------------------------

def html_seeds():
    def page(body, head=""):
        return f"<!DOCTYPE html><html><head><title>Page</title>{head}</head><body>{body}</body></html>".encode()
    return {
        "paragraphs.html": page("<h1>Title</h1><p>First sentence. Second one! A third? Dr. Smith met Mr. Jones "
                                "at 3.15 p.m. on St. Mary's road.</p><p>Another <b>bold</b> and <i>it</i>"
                                "<em>alic</em> run-together words.</p>"),
        "lists_tables.html": page("<ul><li>One item.</li><li>Two <ol><li>nested</li></ol></li></ul>"
                                  "<dl><dt>Term</dt><dd>Meaning here.</dd></dl><table><caption>T</caption>"
                                  "<tr><th>A</th><th>B</th></tr><tr><td>1. cell</td><td colspan=2>2</td></tr>"
                                  "</table>"),
        "inline_breaks.html": page("<p>Line one<br>line two<br/>three&nbsp;four &amp; &lt;five&gt; &#8364; &eacute;"
                                   "</p><pre>  pre\n  formatted\ttext\n</pre><p>a<span>b</span>c<sup>1</sup>"
                                   "<img alt=\"picture\" src=\"x.png\">d</p><hr><blockquote>Quoted. Text.</blockquote>"),
        "script_style.html": page("<script>var a = '<p>not text</p>';</script><style>p{color:red}</style>"
                                  "<noscript>n</noscript><p hidden>hidden text</p><div style=\"display:none\">"
                                  "none</div><p>Shown text.</p><!-- a comment --><textarea>edit</textarea>",
                                  head="<meta charset=\"utf-8\"><style>h1{}</style>"),
        "broken_markup.html": b"<html><body><p>Unclosed <b>bold <i>both</b> text</i><div><p>in div<table><tr>"
                              b"<td>cell<p>para</table></div></span></p></p><li>stray<h2>Head</h3>&bogus; &#xZZ;"
                              b"<a href=\"#x\" name=x>link</a><",
        "non_ascii.html": page("<p>Gr\u00fc\u00dfe aus K\u00f6ln. \u00bfQu\u00e9 tal? Fin.</p><p>\u65e5\u672c\u8a9e"
                               "\u306e\u6587\u3002\u6b21\u306e\u6587\u3002</p><p dir=\"rtl\">\u0645\u0631\u062d\u0628"
                               "\u0627. \u0634\u0643\u0631\u0627.</p>"),
        "frames_forms.html": page("<form><label>Name <input type=text value=\"v\"></label><select><option>o1"
                                  "<option selected>o2</select><button>Go</button></form><iframe src=\"x\">"
                                  "</iframe><p>After the form. End.</p>"),
        "xhtml_namespaces.html": b'<?xml version="1.0"?><html xmlns="http://www.w3.org/1999/xhtml" '
                                 b'xmlns:epub="http://www.idpf.org/2007/ops"><body><section epub:type="chapter">'
                                 b'<h1>Ch</h1><p>One. Two.</p><aside epub:type="footnote" id="f1">Note.</aside>'
                                 b'</section><math><mi>x</mi></math><svg><text>svg text</text></svg></body></html>',
    }


# ---- small text targets ---------------------------------------------------------------

def encoding_seeds():
    text = "Grüße, café, naïve — “quoted” text. "
    return {
        "utf8.txt": (text * 3).encode("utf-8"),
        "utf8_bom.txt": b"\xef\xbb\xbf" + text.encode("utf-8"),
        "utf16le_bom.txt": b"\xff\xfe" + text.encode("utf-16-le"),
        "utf16be_bom.txt": b"\xfe\xff" + text.encode("utf-16-be"),
        "windows1252.txt": (text * 3).encode("cp1252"),
        "latin2.txt": "Zażółć gęślą jaźń. Příliš žluťoučký kůň.".encode("iso-8859-2"),
        "koi8r.txt": "Съешь же ещё этих мягких французских булок.".encode("koi8-r"),
        "shift_jis.txt": "日本語の文章です。次の文です。".encode("shift_jis"),
        "gb18030.txt": "中文的句子。第二句。".encode("gb18030"),
        "html_meta.html": b'<html><head><meta http-equiv="Content-Type" content="text/html; charset=windows-1251">'
                          b'</head><body>' + "Привет мир.".encode("cp1251") + b"</body></html>",
        "ascii.txt": b"Plain ASCII text only.\r\n",
    }


def smil_clock_seeds():
    values = ["npt=1.5s", "0:01:02.5", "01:02:03.456", "12:34", "5.25", "12.3h", "5min", "100ms", "2s",
              "npt=0:00:05", "npt=10", "  7.0s ", "1:2:3", "-3s", "1e3s", ".5s"]
    return {f"clock_{i:02d}": value.encode() for i, value in enumerate(values)}


# ---- DAISY 3, DTBook and media indexes ------------------------------------------------

def daisy3_seeds():
    # Package, navigation file and SMIL file, parted by a line of "--".
    def joined(*parts):
        return b"\n--\n".join(parts)
    package = (b'<package unique-identifier="u"><metadata><dc-metadata><dc:Identifier id="u">x</dc:Identifier>'
               b'</dc-metadata><x-metadata><meta name="dtb:totalTime" content="0:00:05"/></x-metadata></metadata>'
               b'<manifest><item id="ncx" href="b.ncx"/><item id="s" href="a.smil"/></manifest>'
               b'<spine><itemref idref="s"/></spine></package>')
    ncx = (b'<ncx><head><meta name="dtb:uid" content="x"/></head><docTitle><text>T</text></docTitle><navMap>'
           b'<navPoint id="n"><navLabel><text>H</text></navLabel><content src="a.smil#p"/><navPoint id="m">'
           b'<content src="a.smil#q"/></navPoint></navPoint></navMap><pageList><pageTarget id="pg">'
           b'<content src="a.smil#q"/></pageTarget></pageList><navList class="note"><navTarget id="nt">'
           b'<content src="a.smil#r"/></navTarget></navList></ncx>')
    smil = (b'<smil><head><meta name="dtb:totalElapsedTime" content="0"/></head><body><seq><par id="p">'
            b'<text src="t.xml#x"/><audio src="a.wav" clipBegin="0s" clipEnd="1s"/></par><seq id="q" '
            b'customTest="sidebar" end="DTBuserEscape"><par customTest="noteref"><text src="t.xml#y"/></par>'
            b'<par id="r" customTest="note"><text src="t.xml#z"/><a href="x"><text src="t.xml#w"/></a></par>'
            b'</seq><custom name="x" src="c#d"/><text src="t.xml#v"/></seq></body></smil>')
    outside = package.replace(b'href="a.smil"', b'href="../../outside.smil"')
    return {
        "book.txt": joined(package, ncx, smil),
        "cut_smil.txt": joined(package, ncx, smil[:len(smil) // 2]),
        "outside_refs.txt": joined(outside, ncx, smil.replace(b't.xml#x', b'../../t.xml#x')),
        "clock_values.txt": joined(package, ncx, smil.replace(b'clipBegin="0s" clipEnd="1s"',
                                                              b'clipBegin="1:2:3" clipEnd="0:01:02.5"')),
    }


def dtbook_fixup_seeds():
    body = ('<book><frontmatter><doctitle>T</doctitle></frontmatter><bodymatter><level1><h1>H</h1>'
            '<p>Text &amp; more.</p></level1></bodymatter></book>')
    plain = f'<?xml version="1.0" encoding="utf-8"?>\n<dtbook version="2005-3">{body}</dtbook>\n'
    return {
        "declared.xml": plain.encode(),
        "no_declaration.xml": f'<dtbook>{body}</dtbook>'.encode(),
        "book_root.xml": f'<!-- <dtbook> in a comment --><?pi x?><book xmlns="urn:x">{body[6:]}'.encode(),
        "doctype_subset.xml": (f'<?xml version="1.0"?>\n<!DOCTYPE dtbook PUBLIC "-//X//EN" "x.dtd" '
                               f'[<!ENTITY e "&#233;">]><dtbook a="&gt;&lt;dtbook">{body}</dtbook>').encode(),
        "utf16le.xml": b"\xff\xfe" + plain.encode("utf-16-le"),
        "utf16be_no_bom.xml": f'<dtbook>{body}</dtbook>'.encode("utf-16-be"),
        "latin1.xml": f'<dtbook><p>Gr\u00fc\u00dfe aus K\u00f6ln.</p>{body}</dtbook>'.encode("latin-1"),
        "cdata.xml": f'<?xml version="1.0"?><![CDATA[<dtbook>]]><dtbook xmlns="urn:old">{body}</dtbook>'.encode(),
    }


def dist_info_seeds():
    # distinfo.dinf, discinfo.html and a package the index points at.
    distinfo = (b'<distInfo><book uid="u1" pkgRef="one/book.opf"><changeMsg mediaRef="2:a"><text>Insert disc 2.'
                b'</text><audio src="m.wav" clipBegin="0s" clipEnd="1:2:3"/></changeMsg></book>'
                b'<book uid="u2" pkgRef="../book.opf"><changeMsg mediaRef="3:b"><text>Off.</text></changeMsg></book>'
                b'<book uid="u3" pkgRef="/etc/book.opf"/><book pkgRef="one/book.opf"/></distInfo>')
    discinfo = (b'<html><body><p>Books<br><A HREF="one/book.opf">One</A><a href="../book.opf">Up</a>'
                b'<a href="file:///etc/x">Scheme</a><a href="one%2F..%2F..%2Fbook.opf">Escaped</a></body></html>')
    package = (b'<package unique-identifier="u"><metadata><dc-metadata><dc:Title>T</dc:Title>'
               b'<dc:Identifier id="u">u1</dc:Identifier></dc-metadata></metadata><manifest/><spine/></package>')
    return {
        "medium": SEPARATOR.join([distinfo, discinfo, package]),
        "well_formed_page": SEPARATOR.join([b"", b'<?xml version="1.0"?><html><body><a href="one/book.opf">x'
                                                 b'</a></body></html>', package]),
        "damaged": SEPARATOR.join([distinfo[:70], discinfo[:40], b""]),
    }


# ---- The user's own files ------------------------------------------------------------

def library_file_seeds():
    book = ("<book><uid>urn:isbn:1</uid><title>Война и мир</title><rel></rel><author>A</author>"
            "<bookformat>daisy202</bookformat><length>1:02:03</length><pages>12</pages>"
            "<libraryVersion>2</libraryVersion><lastUsed>2024-03-05 10:11:12</lastUsed>"
            "<path>/books/a/ncc.html</path><absolutePosition>1##2##3</absolutePosition>"
            "<timeInBook>17.5</timeInBook><removableMedia>False</removableMedia>"
            "<IsFavourite>True</IsFavourite><ShowInRecent>True</ShowInRecent><thumbnail></thumbnail></book>")
    escaped = ('<book><uid escaped="1">\\x1;u</uid><title escaped="1">A\\xD800;\\\\b\\x1F600;</title>'
               '<lastUsed>1900-01-01 00:00:00</lastUsed><path escaped="1">/b\\xC;</path></book>')
    return {
        "library.xml": ('<?xml version="1.0"?>\n\n<books>' + book + escaped + "</books>").encode(),
        "empty.xml": b'<?xml version="1.0"?>\n\n<books/>',
        "odd.xml": b"<books><book><pages>x</pages><lastUsed>2024-1-5</lastUsed><title>a</title><title>b</title></book></books>",
    }


def bookmark_file_seeds():
    mark = ("<bookMark><title>Chapter 1</title><note>n &lt;&amp;&gt;</note><created>2024-03-05 10:11:12</created>"
            "<sFile>a.smil</sFile><sid>s1</sid><hFile>a.html</hFile><hid>h1</hid>"
            "<absolutePosition>a.html#12:40</absolutePosition><chapter>One</chapter><time>12,500000</time>"
            "<aid>au1</aid><audioNoteLength>10000</audioNoteLength><audioNotePath>n.wav</audioNotePath>"
            "<shortCutNo>-1</shortCutNo></bookMark>")
    escaped = ('<bookMark><title escaped="1">\\x1;t\\xDFFF;</title><note escaped="1">a\\xC;b\\\\</note>'
               '<time>-1,000000</time></bookMark>')
    return {
        "bookmarks.xml": ('<?xml version="1.0" encoding="utf-8"?>\n\n<bookMarks><bookTitle>Book</bookTitle>'
                          '<uid>urn:x</uid>' + mark + escaped + "</bookMarks>").encode(),
        "nested.xml": b"<bookMarks><bookMark><x><title>deep</title></x><time>7.25</time></bookMark></bookMarks>",
    }


def command_line_seeds():
    """Arguments as main gets them, each ended by a zero byte."""
    lines = [
        [b"/home/l\xc3\xa9a/B\xc3\xbccher/ncc.html"],
        [b"-h"],
        [b"--help", b"book.epub"],
        [b"--", b"-dash-first.txt"],
        [b"-x", b"/abs/book.txt", b"--strange"],
        [b"caf\xe9.txt"],
        [b"\xed\xb2\x80\xe0\x80\x80\xff"],
        [b"-"],
        [b"relative/\xd0\xba\xd0\xbd\xd0\xb8\xd0\xb3\xd0\xb0.opf", b"second"],
        [b" two  spaces "],
    ]
    return {f"args_{i:02d}": b"\0".join(line) for i, line in enumerate(lines)}


def path_inside_folder_seeds():
    paths = ["page.html", "sub/../page.html", "../outside/secret.html", "away/secret.html", "link.html",
             "sub/up.html", "sub/loop/page.html", "sub/loop/away/../book/page.html", "missing/../link.html",
             ".//sub///./up.html", "/etc/passwd"]
    return {f"path_{i:02d}": path.encode() for i, path in enumerate(paths)}


TARGETS = {
    "mp3_reader": mp3_seeds,
    "wave_file": wave_seeds,
    "zip": zip_seeds,
    "epub_package": epub_package_seeds,
    "daisy_book": daisy_seeds,
    "html_document": html_seeds,
    "encoding_detect": encoding_seeds,
    "smil_clock": smil_clock_seeds,
    "daisy3_book": daisy3_seeds,
    "dtbook_fixup": dtbook_fixup_seeds,
    "dist_info": dist_info_seeds,
    "library_file": library_file_seeds,
    "bookmark_file": bookmark_file_seeds,
    "command_line": command_line_seeds,
    "path_inside_folder": path_inside_folder_seeds,
}


def main(names):
    for name in names or TARGETS:
        write_seeds(name, TARGETS[name]())


if __name__ == "__main__":
    main(sys.argv[1:])
