#!/usr/bin/python3
"""Writes five typical documents into OUTDIR for bench_compression --peers:

  colour-scan.pdf     10 A4 pages scanned in colour at 300 dpi, JPEG quality 92
  grey-scan.pdf       10 A4 pages scanned in grey at 300 dpi, 8-bit Flate
  photo-brochure.pdf  6 pages of large photographs (JPEG) with a little text
  slide-deck.pdf      20 slides, each with its own copy of the same logo and a small diagram
  office-report.pdf   10 pages of text, headings and tables, TrueType fonts embedded whole

Every run writes the same bytes: all randomness comes from fixed seeds and no date is stored.
Debian's python3-pil, img2pdf, python3-pikepdf and fonts-dejavu-core only.

  /usr/bin/python3 make_typical_documents.py OUTDIR
"""

import io
import os
import random
import struct
import sys
import textwrap
import zlib
from multiprocessing import Pool

import img2pdf
import pikepdf
from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

FONTS = "/usr/share/fonts/truetype/dejavu"
SCAN_DPI = 300
A4_PX = (2480, 3508)  # A4 at 300 dpi
A4_PT = (595.0, 842.0)

WORDS = """
account address agreement annual answer approach area article balance basis board budget
building business capital central change charge chapter client committee community company
condition contract control cost council county court customer date decision delivery demand
department design detail development director district document duty energy estate evidence
figure finance floor form fund garden ground growth harbour health history holder income
increase industry insurance interest invoice item land level library licence line loan
machine maintenance management market material matter measure meeting member method minute
money month motion notice number office officer order owner page paper parish payment period
permission planning policy position power practice premises price principle process product
programme project property proposal provision public purchase quality quarter question rate
record region register repair report request research resource result return review river
road room rule safety sale schedule school section service share site society source staff
statement station stock street structure supply survey system tenant term timber total trade
training transport treasury trust unit value village water week window work year
agreed approved careful certain clear common complete current early equal final former free
full general good great high important large late local main major new normal old open
original other particular present previous private proper real recent regular relevant right
second similar simple single small social standard strong sufficient usual various
whole written yearly
""".split()

VERBS = """
shows includes requires describes confirms covers follows reflects supports records remains
explains provides reaches exceeds meets needs expects allows keeps brings""".split()


def sentence(rng, low=8, high=20):
    words = [rng.choice(WORDS) for _ in range(rng.randint(low, high))]
    words.insert(rng.randint(1, len(words) - 1), rng.choice(VERBS))
    if len(words) > 10 and rng.random() < 0.4:
        words[rng.randint(3, len(words) - 3)] += ","
    words[0] = words[0].capitalize()
    return " ".join(words) + "."


def paragraph(rng, low=3, high=6):
    return " ".join(sentence(rng) for _ in range(rng.randint(low, high)))


def title(rng, low=2, high=5):
    return " ".join(rng.choice(WORDS) for _ in range(rng.randint(low, high))).title()


def noise(rng, size):
    """Uniform noise, one byte a pixel, from a seeded generator."""
    return Image.frombytes("L", size, rng.randbytes(size[0] * size[1]))


def font(name, size):
    return ImageFont.truetype(os.path.join(FONTS, name), size)


def wrap(text, width, measure):
    """The words of `text` in lines no wider than `width` as `measure` sees them."""
    lines, line = [], ""
    for word in text.split():
        candidate = word if not line else line + " " + word
        if measure(candidate) <= width:
            line = candidate
        else:
            lines.append(line)
            line = word
    if line:
        lines.append(line)
    return lines


def scan_paper(rng, size, strength):
    """How much darker than clean paper each pixel is: lamp fall-off towards one side, paper
    fibres and the sensor's grain. Mode L, small values."""
    w, h = size
    # Lamp fall-off: a radial gradient, off centre, stretched over the page.
    big = Image.radial_gradient("L").resize((w * 2, h * 2), Image.BILINEAR)
    ox, oy = rng.randint(0, w), rng.randint(0, h)
    shade = big.crop((ox, oy, ox + w, oy + h)).point(lambda v: v * (10 + strength) // 255)
    fibres = noise(rng, (w // 2, h // 2)).filter(ImageFilter.GaussianBlur(1.0))
    fibres = fibres.resize(size, Image.BILINEAR).point(
        lambda v: max(0, min(255, (v - 128) * strength // 16 + strength)))
    grain = noise(rng, size).point(lambda v: v * strength // 2 // 255)
    return ImageChops.add(ImageChops.add(shade, fibres), grain)


def scan_text_mask(rng, size, page_number, heading_face, body_face, small_face, bottom=None):
    """Ink coverage of one page of text (mode L, 255 = ink), slightly soft as a scanner sees it;
    the text ends above `bottom` when given."""
    w, h = size
    bottom = bottom or h - 450
    mask = Image.new("L", size, 0)
    draw = ImageDraw.Draw(mask)
    left, right, top = 300, w - 300, 330
    y = top
    draw.text((left, y), title(rng, 3, 6), font=heading_face, fill=255)
    y += 140
    draw.text((left, y), "Reference %d/%04d   Page %d" % (rng.randint(10, 99), rng.randint(0, 9999),
                                                          page_number), font=small_face, fill=255)
    y += 120
    line_height = int(body_face.size * 1.45)
    while y < bottom - 250:
        for line in wrap(paragraph(rng), right - left, lambda t: draw.textlength(t, font=body_face)):
            if y > bottom:
                break
            draw.text((left, y), line, font=body_face, fill=255)
            y += line_height
        y += line_height // 2
        if rng.random() < 0.25 and y < bottom - 450:
            draw.text((left, y), title(rng), font=heading_face, fill=255)
            y += 130
    draw.text((w // 2 - 40, h - 260), str(page_number), font=small_face, fill=255)
    # The scan's optics: a little blur and a slight skew.
    mask = mask.filter(ImageFilter.GaussianBlur(1.1))
    return mask.rotate(rng.uniform(-0.4, 0.4), resample=Image.BILINEAR, fillcolor=0)


def stamp(rng):
    """A rubber stamp in a colour ink: two rings and a word, a little rotated. RGBA."""
    side = 620
    layer = Image.new("RGBA", (side, side), (0, 0, 0, 0))
    draw = ImageDraw.Draw(layer)
    colour = rng.choice([(176, 32, 40), (28, 58, 150), (30, 110, 60)])
    alpha = 170
    draw.ellipse((20, 20, side - 20, side - 20), outline=colour + (alpha,), width=18)
    draw.ellipse((70, 70, side - 70, side - 70), outline=colour + (alpha,), width=7)
    face = font("DejaVuSans-Bold.ttf", 92)
    word = rng.choice(["RECEIVED", "APPROVED", "FILED", "COPY"])
    draw.text((side // 2, side // 2 - 40), word, font=face, fill=colour + (alpha,), anchor="mm")
    draw.text((side // 2, side // 2 + 70), "%02d %s 20%02d" % (rng.randint(1, 28),
              rng.choice(["MAR", "JUN", "SEP", "NOV"]), rng.randint(10, 24)),
              font=font("DejaVuSans-Bold.ttf", 54), fill=colour + (alpha,), anchor="mm")
    layer = layer.filter(ImageFilter.GaussianBlur(1.3))
    return layer.rotate(rng.uniform(-25, 25), resample=Image.BICUBIC, expand=True)


def chart(rng, size):
    """A small printed bar chart, RGB on white."""
    w, h = size
    image = Image.new("RGB", size, (255, 255, 255))
    draw = ImageDraw.Draw(image)
    draw.line((60, h - 60, w - 20, h - 60), fill=(40, 40, 40), width=4)
    draw.line((60, 20, 60, h - 60), fill=(40, 40, 40), width=4)
    colours = [(52, 101, 164), (204, 0, 0), (78, 154, 6), (237, 212, 0), (117, 80, 123)]
    bars = rng.randint(4, 7)
    step = (w - 100) // bars
    for i in range(bars):
        top = rng.randint(40, h - 120)
        draw.rectangle((80 + i * step, top, 80 + i * step + step * 2 // 3, h - 62),
                       fill=colours[i % len(colours)])
    return image


def colour_scan_page(index):
    rng = random.Random(1000 + index)
    size = A4_PX
    tint = (rng.randint(240, 247), rng.randint(236, 242), rng.randint(222, 232))
    darkening = scan_paper(rng, size, strength=8)
    channels = [ImageChops.subtract(Image.new("L", size, c), darkening) for c in tint]
    paper = Image.merge("RGB", channels)
    ink = Image.new("RGB", size, (rng.randint(20, 35), rng.randint(20, 35), rng.randint(28, 45)))
    with_figure = index % 3 == 1
    text = scan_text_mask(rng, size, index + 1, font("DejaVuSerif-Bold.ttf", 62),
                          font("DejaVuSerif.ttf", 44), font("DejaVuSerif.ttf", 36),
                          bottom=2350 if with_figure else None)
    page = Image.composite(ink, paper, text)
    if with_figure:
        # Printed on the same paper: the figure's colours multiply with the paper's.
        figure = chart(rng, (1300, 800)).filter(ImageFilter.GaussianBlur(0.9))
        area = (590, 2480, 1890, 3280)
        page.paste(ImageChops.multiply(figure, page.crop(area)), area[:2])
    if index % 2 == 0:
        mark = stamp(rng)
        page.paste(mark, (rng.randint(1400, 1700), rng.randint(2500, 2800)), mark)
    out = io.BytesIO()
    page.save(out, "JPEG", quality=92, dpi=(SCAN_DPI, SCAN_DPI))
    return out.getvalue()


def grey_scan_page(index):
    rng = random.Random(2000 + index)
    size = A4_PX
    darkening = scan_paper(rng, size, strength=4)
    paper = ImageChops.subtract(Image.new("L", size, rng.randint(236, 244)), darkening)
    text = scan_text_mask(rng, size, index + 1, font("DejaVuSans-Bold.ttf", 58),
                          font("DejaVuSans.ttf", 40), font("DejaVuSans.ttf", 34))
    page = Image.composite(Image.new("L", size, rng.randint(25, 45)), paper, text)
    out = io.BytesIO()
    page.save(out, "PNG", dpi=(SCAN_DPI, SCAN_DPI), compress_level=6)
    return out.getvalue()


def write_scan(path, pages):
    with open(path, "wb") as f:
        # The internal writer: the pikepdf one stores a random /ID.
        f.write(img2pdf.convert(pages, nodate=True, engine=img2pdf.Engine.internal))


# ---------------------------------------------------------------------------------------------
# Photographs


def photograph(seed, size):
    """Something a camera might have taken: a sky-to-ground gradient, soft shapes of colour,
    a few sharp edges, fine texture and sensor noise. RGB."""
    rng = random.Random(seed)
    w, h = size
    small = (w // 4, h // 4)
    top = tuple(rng.randint(60, 200) for _ in range(3))
    bottom = tuple(rng.randint(20, 140) for _ in range(3))
    ramp = Image.linear_gradient("L").resize(small, Image.BILINEAR)
    base = Image.composite(Image.new("RGB", small, bottom), Image.new("RGB", small, top), ramp)
    shapes = Image.new("RGBA", small, (0, 0, 0, 0))
    draw = ImageDraw.Draw(shapes)
    for _ in range(rng.randint(14, 24)):
        cx, cy = rng.randint(0, small[0]), rng.randint(0, small[1])
        rx, ry = rng.randint(small[0] // 20, small[0] // 4), rng.randint(small[1] // 20, small[1] // 4)
        colour = tuple(rng.randint(0, 255) for _ in range(3)) + (rng.randint(90, 220),)
        draw.ellipse((cx - rx, cy - ry, cx + rx, cy + ry), fill=colour)
    shapes = shapes.filter(ImageFilter.GaussianBlur(rng.uniform(6, 14)))
    base = Image.alpha_composite(base.convert("RGBA"), shapes).convert("RGB")
    photo = base.resize(size, Image.BICUBIC)

    # Objects in focus: a horizon of buildings or trees with sharper edges.
    sharp = Image.new("RGBA", size, (0, 0, 0, 0))
    draw = ImageDraw.Draw(sharp)
    horizon = int(h * rng.uniform(0.55, 0.75))
    x = 0
    colour = tuple(rng.randint(10, 90) for _ in range(3))
    while x < w:
        width = rng.randint(w // 40, w // 10)
        height = rng.randint(h // 20, h // 4)
        shade = tuple(max(0, min(255, c + rng.randint(-20, 20))) for c in colour)
        draw.rectangle((x, horizon - height, x + width, h), fill=shade + (255,))
        for _ in range(rng.randint(0, 6)):
            wx, wy = x + rng.randint(4, max(5, width - 30)), horizon - height + rng.randint(10, height)
            draw.rectangle((wx, wy, wx + 18, wy + 26), fill=(230, 210, 140, 255))
        x += width + rng.randint(0, w // 60)
    sharp = sharp.filter(ImageFilter.GaussianBlur(1.2))
    photo = Image.alpha_composite(photo.convert("RGBA"), sharp).convert("RGB")

    # Foliage, fabric, grain: texture that is fine but not pure noise.
    texture = noise(rng, (w // 2, h // 2)).filter(ImageFilter.GaussianBlur(1.5)).resize(size, Image.BICUBIC)
    texture = texture.point(lambda v: max(0, min(255, (v - 128) // 2 + 128)))
    photo = ImageChops.add(photo, Image.merge("RGB", [texture] * 3), scale=1.0, offset=-128)
    grain = Image.merge("RGB", [noise(rng, size).point(lambda v: v * 8 // 255) for _ in range(3)])
    photo = ImageChops.subtract(ImageChops.add(photo, grain), Image.new("RGB", size, (4, 4, 4)))
    return photo


def jpeg_photo(job):
    seed, size, quality = job
    out = io.BytesIO()
    photograph(seed, size).save(out, "JPEG", quality=quality)
    return out.getvalue(), size


def pdf_text(text):
    """A PDF literal string in WinAnsi."""
    data = text.encode("cp1252")
    return b"(" + data.replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(b")", b"\\)") + b")"


def standard_font(pdf, name):
    return pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1, BaseFont=pikepdf.Name("/" + name),
        Encoding=pikepdf.Name.WinAnsiEncoding))


def jpeg_image(pdf, data, size):
    stream = pikepdf.Stream(pdf, data)
    stream.Type = pikepdf.Name.XObject
    stream.Subtype = pikepdf.Name.Image
    stream.Width, stream.Height = size
    stream.ColorSpace = pikepdf.Name.DeviceRGB
    stream.BitsPerComponent = 8
    stream.Filter = pikepdf.Name.DCTDecode
    return stream


def flate_image(pdf, image):
    stream = pikepdf.Stream(pdf, zlib.compress(image.tobytes(), 6))
    stream.Type = pikepdf.Name.XObject
    stream.Subtype = pikepdf.Name.Image
    stream.Width, stream.Height = image.size
    stream.ColorSpace = pikepdf.Name.DeviceRGB
    stream.BitsPerComponent = 8
    stream.Filter = pikepdf.Name.FlateDecode
    return stream


def add_page(pdf, size, content, fonts, images):
    resources = pikepdf.Dictionary(Font=pikepdf.Dictionary(fonts))
    if images:
        resources.XObject = pikepdf.Dictionary(images)
    page = pikepdf.Dictionary(Type=pikepdf.Name.Page, MediaBox=[0, 0, size[0], size[1]],
                              Resources=resources, Contents=pikepdf.Stream(pdf, content))
    pdf.pages.append(pikepdf.Page(page))


def save(pdf, path):
    pdf.save(path, static_id=True, compress_streams=True)


def text_lines(x, y, leading, font_name, size, lines):
    out = [b"BT /%s %g Tf %g TL %g %g Td" % (font_name.encode(), size, leading, x, y)]
    for line in lines:
        out.append(pdf_text(line) + b" Tj T*")
    out.append(b"ET")
    return b"\n".join(out) + b"\n"


def write_brochure(path, photos):
    rng = random.Random(3000)
    pdf = pikepdf.new()
    helvetica = standard_font(pdf, "Helvetica")
    bold = standard_font(pdf, "Helvetica-Bold")
    w, h = A4_PT
    photo = iter(photos)
    for index in range(6):
        images, content = {}, []
        heading = title(rng, 2, 4)
        content.append(text_lines(40, h - 60, 26, "F2", 22, [heading]))
        if index % 3 == 0:
            data, size = next(photo)
            images["/Im0"] = jpeg_image(pdf, data, size)
            shown = (w - 80, (w - 80) * size[1] / size[0])
            content.append(b"q %g 0 0 %g 40 %g cm /Im0 Do Q\n" % (shown[0], shown[1], h - 100 - shown[1]))
            text_top = h - 130 - shown[1]
        else:
            for slot in range(2):
                data, size = next(photo)
                images["/Im%d" % slot] = jpeg_image(pdf, data, size)
                shown = (w - 80, (w - 80) * size[1] / size[0])
                top = h - 90 - slot * (shown[1] + 14)
                content.append(b"q %g 0 0 %g 40 %g cm /Im%d Do Q\n" % (shown[0], shown[1], top - shown[1], slot))
            text_top = h - 104 - 2 * (shown[1] + 14) + 14
        lines = textwrap.wrap(paragraph(rng, 2, 4), 100)
        content.append(text_lines(40, text_top, 13, "F1", 10, lines))
        content.append(text_lines(w / 2 - 10, 30, 12, "F1", 9, ["%d" % (index + 1)]))
        add_page(pdf, A4_PT, b"".join(content), {"/F1": helvetica, "/F2": bold}, images)
    save(pdf, path)


def brochure_photos():
    """Ten photographs, 2,000 to 3,000 pixels wide, as a camera or agency delivers them."""
    jobs = []
    rng = random.Random(3100)
    for index in range(10):
        if index in (0, 5):
            size = (rng.choice([2800, 3000]), 0)
            size = (size[0], size[0] * 2 // 3)
        else:
            size = (rng.choice([2000, 2200, 2400]), 0)
            size = (size[0], size[0] * 9 // 16)
        jobs.append((3200 + index, size, rng.randint(90, 95)))
    return jobs


# ---------------------------------------------------------------------------------------------
# Slides


def logo():
    """The company's logo, drawn large and scaled down for smooth edges: 600 x 200, RGB on white."""
    scale = 4
    w, h = 600 * scale, 200 * scale
    image = Image.new("RGB", (w, h), (255, 255, 255))
    draw = ImageDraw.Draw(image)
    ramp = Image.linear_gradient("L").rotate(90).resize((h, h))
    disc = Image.composite(Image.new("RGB", (h, h), (0, 150, 200)), Image.new("RGB", (h, h), (120, 40, 170)), ramp)
    mask = Image.new("L", (h, h), 0)
    ImageDraw.Draw(mask).ellipse((40, 40, h - 40, h - 40), fill=255)
    image.paste(disc, (0, 0), mask)
    draw.polygon([(h // 2, 150), (h - 150, h - 180), (150, h - 180)], fill=(250, 190, 30))
    draw.ellipse((h // 2 - 70, h // 2 - 20, h // 2 + 70, h // 2 + 120), fill=(230, 60, 80))
    draw.text((h + 60, h // 2 - 120), "Halden", font=font("DejaVuSans-Bold.ttf", 260), fill=(30, 40, 90), anchor="lm")
    draw.text((h + 70, h // 2 + 170), "ROWE & ASSOCIATES", font=font("DejaVuSans.ttf", 120), fill=(0, 150, 200), anchor="lm")
    return image.resize((600, 200), Image.LANCZOS)


def diagram(rng):
    """A small flow diagram: boxes, arrows and labels, RGB on white."""
    scale = 2
    w, h = 420 * scale, 300 * scale
    image = Image.new("RGB", (w, h), (255, 255, 255))
    draw = ImageDraw.Draw(image)
    face = font("DejaVuSans.ttf", 26 * scale // 2)
    boxes = [(40, 40), (300, 40), (40, 180), (300, 180)]
    fills = [(214, 234, 248), (252, 228, 214), (226, 240, 217), (255, 242, 204)]
    for (x, y), fill in zip(boxes, fills):
        x, y = x * scale, y * scale
        draw.rounded_rectangle((x, y, x + 80 * scale, y + 80 * scale), radius=16,
                               fill=fill, outline=(60, 60, 60), width=3)
        draw.text((x + 20, y + 60), rng.choice(WORDS).title(), font=face, fill=(20, 20, 20))
    arrow = (70, 70, 70)
    draw.line((260, 160, 580, 160), fill=arrow, width=5)
    draw.line((160, 250, 160, 350), fill=arrow, width=5)
    draw.line((680, 250, 680, 350), fill=arrow, width=5)
    return image.resize((420, 300), Image.LANCZOS)


def write_slides(path):
    rng = random.Random(4000)
    pdf = pikepdf.new()
    helvetica = standard_font(pdf, "Helvetica")
    bold = standard_font(pdf, "Helvetica-Bold")
    size = (960.0, 540.0)
    logo_image = logo()
    for index in range(20):
        # Each slide carries its own copy of the logo, as presentation programs write them.
        images = {"/Logo": flate_image(pdf, logo_image), "/Fig": flate_image(pdf, diagram(rng))}
        content = [b"q 0.16 0.22 0.40 rg 0 500 960 40 re f Q\n",
                   b"q 180 0 0 60 750 430 cm /Logo Do Q\n",
                   text_lines(48, 445, 40, "F2", 32, [title(rng, 2, 5)])]
        bullets = []
        for _ in range(rng.randint(3, 5)):
            wrapped = textwrap.wrap(sentence(rng, 6, 12), 42)
            bullets.append("- " + wrapped[0])
            bullets.extend("  " + more for more in wrapped[1:])
        content.append(text_lines(56, 370, 28, "F1", 20, bullets[:11]))
        content.append(b"q 336 0 0 240 580 90 cm /Fig Do Q\n")
        content.append(text_lines(900, 20, 12, "F1", 11, ["%d" % (index + 1)]))
        add_page(pdf, size, b"".join(content), {"/F1": helvetica, "/F2": bold}, images)
    save(pdf, path)


# ---------------------------------------------------------------------------------------------
# A report with whole TrueType fonts


class TrueType:
    """What a PDF font dictionary needs from a .ttf, read from its head, hhea and OS/2 tables."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        self.face = ImageFont.truetype(path, 1000)
        tables = {}
        count = struct.unpack(">H", self.data[4:6])[0]
        for i in range(count):
            tag, _, offset, length = struct.unpack(">4sIII", self.data[12 + 16 * i:28 + 16 * i])
            tables[tag] = offset
        head = tables[b"head"]
        units = struct.unpack(">H", self.data[head + 18:head + 20])[0]
        box = struct.unpack(">hhhh", self.data[head + 36:head + 44])
        hhea = tables[b"hhea"]
        ascent, descent = struct.unpack(">hh", self.data[hhea + 4:hhea + 8])
        os2 = tables[b"OS/2"]
        cap = struct.unpack(">h", self.data[os2 + 88:os2 + 90])[0]
        scale = 1000.0 / units
        self.bbox = [round(v * scale) for v in box]
        self.ascent, self.descent, self.cap = round(ascent * scale), round(descent * scale), round(cap * scale)
        self.name = os.path.splitext(os.path.basename(path))[0]
        self.widths = []
        for code in range(32, 256):
            try:
                char = bytes([code]).decode("cp1252")
            except UnicodeDecodeError:
                self.widths.append(0)
                continue
            self.widths.append(round(self.face.getlength(char)))

    def width(self, text, size):
        return sum(self.widths[b - 32] for b in text.encode("cp1252")) * size / 1000.0

    def dictionary(self, pdf, serif):
        program = pikepdf.Stream(pdf, self.data)
        program.Length1 = len(self.data)
        descriptor = pikepdf.Dictionary(
            Type=pikepdf.Name.FontDescriptor, FontName=pikepdf.Name("/" + self.name),
            Flags=32 | (2 if serif else 0), FontBBox=self.bbox, ItalicAngle=0, Ascent=self.ascent,
            Descent=self.descent, CapHeight=self.cap, StemV=80, FontFile2=pdf.make_indirect(program))
        return pdf.make_indirect(pikepdf.Dictionary(
            Type=pikepdf.Name.Font, Subtype=pikepdf.Name.TrueType, BaseFont=pikepdf.Name("/" + self.name),
            FirstChar=32, LastChar=255, Widths=self.widths, Encoding=pikepdf.Name.WinAnsiEncoding,
            FontDescriptor=pdf.make_indirect(descriptor)))


def table(rng, fonts, x, top, width):
    """A table of figures with a shaded header row; the content and its height."""
    columns = ["Region", "Q1", "Q2", "Q3", "Q4", "Total"]
    rows = []
    for _ in range(rng.randint(5, 9)):
        values = [rng.randint(1200, 98000) for _ in range(4)]
        rows.append([rng.choice(WORDS).title() + " " + rng.choice(WORDS)] +
                    ["{:,}".format(v) for v in values] + ["{:,}".format(sum(values))])
    row_height = 18
    first = width * 0.34
    other = (width - first) / (len(columns) - 1)
    edges = [x, x + first] + [x + first + other * (i + 1) for i in range(len(columns) - 1)]
    height = row_height * (len(rows) + 1)
    out = [b"q 0.85 0.88 0.93 rg %g %g %g %g re f Q\n" % (x, top - row_height, width, row_height),
           b"q 0.4 w 0.3 G\n"]
    for i in range(len(rows) + 2):
        out.append(b"%g %g m %g %g l S\n" % (x, top - i * row_height, x + width, top - i * row_height))
    for edge in edges:
        out.append(b"%g %g m %g %g l S\n" % (edge, top, edge, top - height))
    out.append(b"Q\n")
    for r, row in enumerate([columns] + rows):
        face_key, face = ("F3", fonts["F3"]) if r == 0 else ("F4", fonts["F4"])
        y = top - (r + 1) * row_height + 5.5
        for c, cell in enumerate(row):
            if c == 0:
                cx = edges[0] + 4
            else:
                cx = edges[c + 1] - 4 - face.width(cell, 9)
            out.append(b"BT /%s 9 Tf %g %g Td %s Tj ET\n" % (face_key.encode(), cx, y, pdf_text(cell)))
    return b"".join(out), height


def write_report(path):
    rng = random.Random(5000)
    pdf = pikepdf.new()
    faces = {"F1": TrueType(os.path.join(FONTS, "DejaVuSerif.ttf")),
             "F2": TrueType(os.path.join(FONTS, "DejaVuSans-Bold.ttf")),
             "F3": TrueType(os.path.join(FONTS, "DejaVuSansCondensed-Bold.ttf")),
             "F4": TrueType(os.path.join(FONTS, "DejaVuSansCondensed.ttf"))}
    objects = {"/" + key: face.dictionary(pdf, key == "F1") for key, face in faces.items()}
    w, h = A4_PT
    left, width = 72, A4_PT[0] - 144
    for index in range(10):
        content = []
        y = h - 80
        if index == 0:
            content.append(text_lines(left, y, 26, "F2", 22, ["Annual Report of the " + title(rng, 2, 3)]))
            y -= 44
        while y > 150:
            content.append(text_lines(left, y, 18, "F2", 13, ["%d.%d %s" % (index + 1, rng.randint(1, 9), title(rng))]))
            y -= 24
            for _ in range(rng.randint(1, 3)):
                lines = wrap(paragraph(rng), width, lambda t: faces["F1"].width(t, 10.5))
                lines = lines[:max(0, int((y - 90) // 14))]
                if not lines:
                    break
                content.append(text_lines(left, y, 14, "F1", 10.5, lines))
                y -= 14 * len(lines) + 8
            if rng.random() < 0.45 and y > 330:
                body, height = table(rng, faces, left, y - 4, width)
                content.append(body)
                y -= height + 24
        content.append(text_lines(w / 2 - 4, 40, 12, "F4", 9, ["%d" % (index + 1)]))
        add_page(pdf, A4_PT, b"".join(content), objects, {})
    save(pdf, path)


# ---------------------------------------------------------------------------------------------


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: make_typical_documents.py OUTDIR\n")
        return 2
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    with Pool(2) as pool:
        colour = pool.map_async(colour_scan_page, range(10), chunksize=1)
        grey = pool.map_async(grey_scan_page, range(10), chunksize=1)
        photos = pool.map_async(jpeg_photo, brochure_photos(), chunksize=1)
        write_slides(os.path.join(folder, "slide-deck.pdf"))
        write_report(os.path.join(folder, "office-report.pdf"))
        write_scan(os.path.join(folder, "colour-scan.pdf"), colour.get())
        write_scan(os.path.join(folder, "grey-scan.pdf"), grey.get())
        write_brochure(os.path.join(folder, "photo-brochure.pdf"), photos.get())
    for name in ("colour-scan", "grey-scan", "photo-brochure", "slide-deck", "office-report"):
        print("%-16s %12d bytes" % (name + ".pdf", os.path.getsize(os.path.join(folder, name + ".pdf"))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
