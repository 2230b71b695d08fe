#!/usr/bin/python3
"""Writes the small DXF drawings of tests/cad/pictures (one or a few entity kinds each) and their
reference pictures, drawn by an independent renderer: the drawing add-on of ezdxf with matplotlib.

    apt-get install python3-ezdxf python3-matplotlib
    /usr/bin/python3 tests/cad/make_reference.py [output folder [drawing ...]]   # default tests/cad/pictures, all

Every drawing has a frame (a closed polyline from (0, 0) to (100, 75)) so that its extents are
exactly the frame, and every picture is 400 x 300 pixels with the frame on its edges: 4 pixels
per drawing unit, y up, on white. The tests (tests/cad/cad_picture_test.cpp) draw the same DXF
through our reader and painter into the same rectangle and compare the inked pixels. The DXF
files and pictures are committed: the tests need neither ezdxf nor matplotlib, and neither
package is in scripts/setup-deps.sh (only whoever redraws the references installs them).

A drawing listed in BINARY is also written as a binary DXF (NAME_binary.dxf); the tests draw
it against the same picture as its ASCII form.

A drawing listed in TWINS has its picture drawn from a twin drawing that shows the same lines the
way the renderer can draw them, where the renderer departs from the rule the DXF is drawn by:
it lays a linetype along a polyline's whole length whatever the polyline's flag 128 says (the
twin of a polyline without the flag is its segments as separate lines, each starting the
pattern), it measures the dashes of a block's entities after the insert has scaled them (the
twin's block entities have their linetype scale times the insert's scale), it runs a whole circle
or ellipse clockwise (the twin's is an arc just short of the whole turn) and it draws a dot as a
short dash added to the pattern's length (the twin's linetype has that much less gap after each
dot).
"""
import math
import os
import sys

import ezdxf
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from ezdxf.addons.drawing import Frontend, RenderContext  # noqa: E402
from ezdxf.addons.drawing.config import Configuration  # noqa: E402
from ezdxf.addons.drawing.matplotlib import MatplotlibBackend  # noqa: E402
from ezdxf.addons.drawing.properties import LayoutProperties  # noqa: E402
from ezdxf.math import OCS  # noqa: E402

W, H = 100.0, 75.0
PIXELS = (400, 300)


def new_drawing():
    doc = ezdxf.new("R2010")
    msp = doc.modelspace()
    msp.add_lwpolyline([(0, 0), (W, 0), (W, H), (0, H)], close=True)
    return doc, msp


def fixture_curves(msp, doc):
    msp.add_line((10, 10), (40, 30))
    msp.add_arc((60, 20), 10, 30, 200)
    msp.add_circle((25, 55), 12)
    msp.add_ellipse((70, 55), major_axis=(15, 5), ratio=0.4)
    msp.add_ellipse((70, 55), major_axis=(0, 12), ratio=0.5, start_param=0, end_param=math.pi)


def fixture_bulges(msp, doc):
    # A semicircle (bulge 1) from (10, 40) to (40, 40), bulging down (clockwise: -1 up).
    msp.add_lwpolyline([(10, 40, 0, 0, 1), (40, 40, 0, 0, 0)], format="xyseb")
    msp.add_lwpolyline([(50, 20, 0, 0, 0.4142), (80, 20, 0, 0, -0.5), (90, 50, 0, 0, 0), (60, 60)],
                       format="xyseb")
    msp.add_lwpolyline([(15, 60, 0, 0, 2.0), (25, 60)], format="xyseb")


def fixture_solids(msp, doc):
    msp.add_solid([(10, 10), (40, 10), (10, 40), (40, 40)])           # a square (crosswise order)
    msp.add_solid([(55, 10), (90, 15), (70, 40)])                     # a triangle
    msp.add_trace([(10, 55), (90, 50), (10, 62), (90, 65)])           # a quadrilateral band


def fixture_hatch_solid(msp, doc):
    h = msp.add_hatch(color=1)
    h.paths.add_polyline_path([(10, 10), (45, 10), (45, 45), (10, 45)], is_closed=True, flags=1)
    h.paths.add_polyline_path([(20, 20), (35, 20), (35, 35), (20, 35)], is_closed=True, flags=16)
    e = msp.add_hatch(color=5)
    path = e.paths.add_edge_path()
    path.add_line((55, 15), (78, 15))
    path.add_arc((78, 30), 15, -90, 90)
    path.add_line((78, 45), (55, 45))
    path.add_line((55, 45), (55, 15))
    b = msp.add_hatch(color=3)
    b.paths.add_polyline_path([(20, 55, 1), (40, 55, 0), (40, 68, 0), (20, 68, 0)], is_closed=True, flags=1)


def fixture_hatch_edges(msp, doc):
    # Boundaries of arc and ellipse edges: a quarter disc run clockwise, an arc of a turned
    # ellipse counter-clockwise and one clockwise, each closed by a line (ellipse edges keep
    # true angles; clockwise edges are stored with complementary ones).
    q = msp.add_hatch(color=1)
    path = q.paths.add_edge_path()
    path.add_line((10, 10), (10, 40))
    path.add_arc((10, 10), 30, 0, 90, ccw=False)
    path.add_line((40, 10), (10, 10))
    for color, center, axis, ratio, start, end, ccw in ((5, (70, 30), (18, 8), 0.5, 20, 250, True),
                                                        (3, (30, 58), (14, 0), 0.6, 30, 300, False)):
        e = msp.add_hatch(color=color)
        path = e.paths.add_edge_path()
        edge = path.add_ellipse(center, major_axis=axis, ratio=ratio, start_angle=start, end_angle=end, ccw=ccw)
        a, b = (edge.start_point, edge.end_point) if ccw else (edge.end_point, edge.start_point)
        path.add_line(b, a)


def fixture_hatch_pattern(msp, doc):
    h = msp.add_hatch(color=1)
    h.set_pattern_fill("ANSI31", color=1, scale=1.0)
    h.paths.add_polyline_path([(10, 10), (45, 10), (45, 35), (10, 35)], is_closed=True, flags=1)
    # Dashes that move along their line from one line to the next (offset 2 along, 5 across;
    # 3 up, 5 across).
    s = msp.add_hatch(color=3)
    s.set_pattern_fill("STAIRS", color=3, definition=[[0, (0, 0), (2, 5), [4, -4]], [90, (1, 0), (-5, 3), [3, -5]]])
    s.paths.add_polyline_path([(10, 40), (45, 40), (45, 68), (10, 68)], is_closed=True, flags=1)
    e = msp.add_hatch(color=5)
    e.set_pattern_fill("ANSI33", color=5, scale=1.5, angle=0)
    path = e.paths.add_edge_path()
    path.add_line((55, 10), (90, 10))
    path.add_line((90, 10), (90, 60))
    path.add_line((90, 60), (55, 60))
    path.add_line((55, 60), (55, 10))
    hole = e.paths.add_edge_path(flags=16)
    hole.add_arc((72.5, 35), 8, 0, 360)


def fixture_splines(msp, doc):
    msp.add_open_spline([(10, 10), (20, 60), (40, 5), (50, 60), (60, 30)], degree=3)
    msp.add_rational_spline([(60, 60), (75, 70), (90, 40), (80, 10)], weights=[1, 3, 1, 1], degree=2)
    s = msp.add_spline(fit_points=[(10, 40), (25, 50), (35, 35), (48, 45)])
    s.dxf.flags = 0


def fixture_splines_fit(msp, doc):
    # Fit points far apart (the end derivatives shape the whole first and last spans), fit points
    # with both end tangents, and control points on a knot vector that is not uniform.
    a = msp.add_spline(fit_points=[(10, 10), (40, 60), (60, 15), (90, 50)])
    a.dxf.flags = 0
    b = msp.add_spline(fit_points=[(10, 40), (25, 35), (40, 45)])
    b.dxf.flags = 0
    b.dxf.start_tangent = (0, 1, 0)
    b.dxf.end_tangent = (1, -1, 0)
    c = msp.add_spline()
    c.dxf.degree = 3
    c.control_points = [(55, 60), (60, 72), (75, 72), (90, 60), (85, 45)]
    c.knots = [0, 0, 0, 0, 0.15, 1, 1, 1, 1]


def fixture_texts(msp, doc):
    def text(s, at, align, second=None, height=4):
        t = msp.add_text(s, height=height)
        t.dxf.halign, t.dxf.valign = align
        t.dxf.insert = at
        t.dxf.align_point = second if second else at
        if align == (0, 0):
            del t.dxf.align_point

    for y in (17, 32, 47):
        msp.add_line((50, y - 3), (50, y + 3))
        msp.add_line((47, y), (53, y))
    text("LEFT", (50, 17), (0, 0))
    text("CENTRE", (50, 32), (1, 0))
    text("RIGHT", (50, 47), (2, 0))
    text("MIDDLE", (20, 66), (4, 0))
    text("TOP", (80, 66), (0, 3))
    text("ALIGNED", (10, 5), (3, 0), (40, 9))
    text("FIT", (60, 5), (5, 0), (90, 5))
    wide = msp.add_text("WIDE", height=4, dxfattribs={"insert": (62, 25), "width": 1.6})
    thin = msp.add_text("THIN", height=4, dxfattribs={"insert": (8, 30), "width": 0.5})


def fixture_mtext(msp, doc):
    m = msp.add_mtext("red \\C1;part\\P{\\C3;green} line", dxfattribs={"char_height": 4, "insert": (10, 60)})
    m.dxf.attachment_point = 1
    n = msp.add_mtext("centre\\Pmiddle", dxfattribs={"char_height": 5, "insert": (70, 30)})
    n.dxf.attachment_point = 5
    # A closing paragraph mark starts no empty last line: the text stands on its point.
    b = msp.add_mtext("bottom\\P", dxfattribs={"char_height": 5, "insert": (30, 10)})
    b.dxf.attachment_point = 8


def fixture_layers(msp, doc):
    doc.layers.add("SHOWN", color=1)
    doc.layers.add("GREEN", color=3)
    doc.layers.add("BLUE", color=5)
    off = doc.layers.add("OFF", color=3)
    off.off()
    frozen = doc.layers.add("FROZEN", color=5)
    frozen.freeze()
    msp.add_line((10, 10), (90, 10), dxfattribs={"layer": "SHOWN"})
    msp.add_circle((20, 62), 8, dxfattribs={"layer": "GREEN"})
    msp.add_line((40, 55), (90, 70), dxfattribs={"layer": "BLUE"})
    msp.add_line((40, 65), (90, 55), dxfattribs={"layer": "BLUE", "color": 6})   # its own colour
    msp.add_circle((30, 35), 15, dxfattribs={"layer": "OFF"})
    msp.add_circle((70, 35), 15, dxfattribs={"layer": "FROZEN"})
    # A block whose parts on hidden layers stay hidden where it is inserted; its layer-0 part
    # takes the insert's layer.
    blk = doc.blocks.new("PARTS")
    blk.add_line((-8, 0), (8, 0))
    blk.add_circle((0, 0), 6, dxfattribs={"layer": "OFF"})
    blk.add_circle((0, 0), 4, dxfattribs={"layer": "FROZEN"})
    msp.add_blockref("PARTS", (50, 30), dxfattribs={"layer": "BLUE"})


def fixture_dimension(msp, doc):
    msp.add_line((10, 20), (60, 20))
    dim = msp.add_linear_dim(base=(10, 40), p1=(10, 20), p2=(60, 20), dimstyle="EZDXF",
                             override={"dimtxt": 5, "dimasz": 4, "dimexe": 2, "dimexo": 1})
    dim.render()


def fixture_inserts(msp, doc):
    doc.layers.add("GREEN", color=3)
    blk = doc.blocks.new("CELL")
    blk.add_circle((0, 0), 3)                                          # layer 0, by layer
    blk.add_line((-3, -3), (3, 3), dxfattribs={"color": 1})
    blk.add_line((-2, 2), (0, 0), dxfattribs={"color": 0})              # by block
    msp.add_blockref("CELL", (15, 15), dxfattribs={"xscale": 1.5, "yscale": 1.5, "rotation": 30})
    ref = msp.add_blockref("CELL", (40, 15))
    ref.grid(size=(4, 5), spacing=(12, 10))
    # A turned, scaled array on its own layer in its own colour: its cells step along the turned
    # axes; layer-0 parts take the insert's layer, by-block parts its colour.
    turned = msp.add_blockref("CELL", (18, 33), dxfattribs={"xscale": 1.2, "yscale": 1.2, "rotation": 30,
                                                             "layer": "GREEN", "color": 5})
    turned.grid(size=(3, 2), spacing=(9, 9))


def fixture_groups(msp, doc):
    # Groups no other drawing needs: a 3D face (its outline), an ellipse arc from a parameter
    # past 0, pattern lines off the base point's row, a hatch bounded by a rational spline, an
    # attribute hung from its top, texts turned by angle and by direction, a block placed by a
    # base point, a closed 2D polyline.
    msp.add_3dface([(5, 5), (25, 8), (22, 22), (6, 18)])
    msp.add_ellipse((45, 15), major_axis=(12, 3), ratio=0.5, start_param=1.0, end_param=4.5)
    p = msp.add_hatch(color=3)
    p.set_pattern_fill("ROWS", color=3, definition=[[0, (0, 1.5), (0, 5), []]])
    p.paths.add_polyline_path([(65, 5), (95, 5), (95, 25), (65, 25)], is_closed=True, flags=1)
    sp = msp.add_hatch(color=5)
    path = sp.paths.add_edge_path()
    path.add_spline(control_points=[(5, 30), (15, 48), (30, 48), (35, 30)], knot_values=[0, 0, 0, 0, 1, 1, 1, 1],
                    weights=[1, 4, 1, 1], degree=3)
    path.add_line((35, 30), (5, 30))
    blk = doc.blocks.new("PIN", base_point=(10, 10))
    blk.add_circle((10, 10), 3)
    blk.add_line((10, 10), (16, 10))
    blk.add_attdef("HI", (10, 10), dxfattribs={"height": 3})
    ref = msp.add_blockref("PIN", (50, 40))
    a = ref.add_attrib("HI", "TOP", (53, 37), dxfattribs={"height": 3})
    a.dxf.halign, a.dxf.valign = 0, 3
    a.dxf.align_point = (53, 37)
    turned = msp.add_mtext("TURNED", dxfattribs={"char_height": 3, "insert": (70, 35), "rotation": 30})
    turned.dxf.attachment_point = 7
    along = msp.add_mtext("ALONG", dxfattribs={"char_height": 3, "insert": (70, 60), "text_direction": (1, -1, 0)})
    along.dxf.attachment_point = 7
    msp.add_polyline2d([(10, 55), (30, 55), (25, 70)], close=True)


# Entities of a drawing mirrored in its CAD program: extrusion straight down, so that their own
# (object) x runs against the world's. Each is written in its own coordinates: x = -X for a
# point drawn at X.
DOWN = {"extrusion": (0, 0, -1)}


def fixture_ocs_curves(msp, doc):
    msp.add_circle((-15, 60), 8, dxfattribs=DOWN)
    msp.add_arc((-40, 60), 10, 30, 200, dxfattribs=DOWN)
    # Centre and major axis are the world's; the extrusion turns the sweep: the half of x < 75.
    msp.add_ellipse((75, 55), major_axis=(0, 12), ratio=0.5, start_param=0, end_param=math.pi, dxfattribs=DOWN)
    msp.add_ellipse((75, 20), major_axis=(12, 4), ratio=0.4, start_param=0.5, end_param=3.5, dxfattribs=DOWN)
    msp.add_lwpolyline([(-10, 30, 0, 0, 1), (-30, 30, 0, 0, 0.4), (-30, 10, 0, 0, 0), (-15, 5)], format="xyseb",
                       dxfattribs=DOWN)
    p = msp.add_polyline2d([(-40, 40), (-55, 40), (-55, 15)], dxfattribs=DOWN)
    p.vertices[0].dxf.bulge = 0.6
    p.vertices[1].dxf.bulge = -1


def fixture_ocs_texts(msp, doc):
    msp.add_text("MIRROR", height=5, dxfattribs=dict(DOWN, insert=(-90, 62)))
    right = msp.add_text("RIGHT", height=4, dxfattribs=dict(DOWN, insert=(-60, 40), rotation=20))
    right.dxf.halign = 2
    right.dxf.align_point = (-60, 40)
    m = msp.add_mtext("MT line\\Psecond", dxfattribs=dict(DOWN, char_height=4, insert=(60, 50)))
    m.dxf.attachment_point = 1
    # A block with a text and an attribute, inserted turned: the attribute follows the insert's
    # extrusion; an array of it steps the mirrored way.
    blk = doc.blocks.new("TAG")
    blk.add_line((0, 0), (15, 0))
    blk.add_circle((15, 0), 3)
    blk.add_text("IN", height=3, dxfattribs={"insert": (2, 1)})
    blk.add_attdef("NO", (2, -4), dxfattribs={"height": 3})
    ref = msp.add_blockref("TAG", (-25, 20), dxfattribs=dict(DOWN, rotation=30))
    ref.add_auto_attribs({"NO": "A7"})
    dot = doc.blocks.new("DOT")
    dot.add_circle((0, 0), 2)
    dot.add_line((0, 0), (4, 0))
    cells = msp.add_blockref("DOT", (-55, 8), dxfattribs=DOWN)
    cells.grid(size=(2, 3), spacing=(7, 10))


def fixture_ocs_fills(msp, doc):
    msp.add_solid([(-10, 10), (-30, 10), (-10, 25)], dxfattribs=DOWN)
    msp.add_trace([(-40, 10), (-60, 12), (-40, 18), (-60, 25)], dxfattribs=DOWN)
    h = msp.add_hatch(color=1, dxfattribs=DOWN)
    h.paths.add_polyline_path([(-10, 40, 0.5), (-30, 40, 0), (-30, 65, 0), (-10, 65, 0)], is_closed=True, flags=1)
    e = msp.add_hatch(color=5, dxfattribs=DOWN)
    path = e.paths.add_edge_path()
    path.add_line((-55, 35), (-70, 35))
    path.add_arc((-70, 45), 10, -90, 90)
    path.add_line((-70, 55), (-55, 55))
    path.add_line((-55, 55), (-55, 35))
    # Dashed lines at 75 degrees through a base point off the origin: mirrored, at 105 degrees
    # through its mirror image.
    p = msp.add_hatch(color=3, dxfattribs=DOWN)
    p.set_pattern_fill("LEANING", color=3, definition=[[75, (1.5, 0), (2, 5), [3, -1.5]]])
    p.paths.add_polyline_path([(-80, 10), (-95, 10), (-95, 30), (-80, 30)], is_closed=True, flags=1)
    sp = msp.add_hatch(color=1, dxfattribs=DOWN)
    path = sp.paths.add_edge_path()
    path.add_spline(control_points=[(-36, 60), (-38, 73), (-46, 73), (-48, 60)], knot_values=[0, 0, 0, 0, 1, 1, 1, 1],
                    degree=3)
    path.add_line((-48, 60), (-36, 60))
    q = msp.add_hatch(color=6, dxfattribs=DOWN)
    path = q.paths.add_edge_path()
    edge = path.add_ellipse((-85, 55), major_axis=(8, 4), ratio=0.5, start_angle=20, end_angle=250, ccw=True)
    path.add_line(edge.end_point, edge.start_point)


TILT = (0.45, -0.3, 0.84)


def tilted_plane(n=TILT):
    """The extrusion's attributes and at(x, y, z): the point of the plane at elevation z that is
    seen at (x, y) from above, in the plane's own coordinates."""
    ocs = OCS(n)
    ux, uy, uz = ocs.to_wcs((1, 0, 0)), ocs.to_wcs((0, 1, 0)), ocs.to_wcs((0, 0, 1))
    det = ux.x * uy.y - ux.y * uy.x

    def at(x, y, z=0.0):
        x, y = x - z * uz.x, y - z * uz.y
        return ((x * uy.y - y * uy.x) / det, (y * ux.x - x * ux.y) / det)

    return {"extrusion": n}, at


def fixture_ocs_tilted(msp, doc):
    # A plane leaning away from the viewer (any extrusion other than straight up or down): seen
    # from above its circles are ellipses. Points are written in its own coordinates.
    tilted, at = tilted_plane()
    x, y = at(20, 55, 8)
    msp.add_circle((x, y, 8), 12, dxfattribs=tilted)   # raised: seen shifted along the lean
    msp.add_arc(at(55, 55), 10, 20, 250, dxfattribs=tilted)
    # An ellipse's major axis lies in its plane (it rises out of the world's xy plane); on a
    # steeper plane, seen from above, its axes are no longer the ellipse's.
    steep = (0.8, 0, 0.6)
    msp.add_ellipse((85, 55), major_axis=OCS(steep).to_wcs((7, 7, 0)), ratio=0.9, start_param=0.3, end_param=4.0,
                    dxfattribs={"extrusion": steep})
    (x0, y0), (x1, y1), (x2, y2) = at(10, 30), at(35, 30), at(35, 10)
    msp.add_lwpolyline([(x0, y0, 0, 0, 0.7), (x1, y1, 0, 0, 0), (x2, y2, 0, 0, 0)], format="xyseb",
                       dxfattribs=tilted)
    (x0, y0), (x1, y1) = at(5, 5, -6), at(25, 5, -6)
    msp.add_lwpolyline([(x0, y0, 0, 0, -0.5), (x1, y1, 0, 0, 0)], format="xyseb", dxfattribs=dict(tilted, elevation=-6))
    blk = doc.blocks.new("MARK")
    blk.add_circle((0, 0), 4)
    blk.add_line((0, 0), (8, 0))
    x, y = at(55, 20, 5)
    msp.add_blockref("MARK", (x, y, 5), dxfattribs=dict(tilted, rotation=40))
    msp.add_solid([at(68, 8), at(92, 12), at(72, 32)], dxfattribs=tilted)
    h = msp.add_hatch(color=1, dxfattribs=tilted)
    h.paths.add_edge_path().add_arc(at(84, 32), 5, 0, 360)


def fixture_ocs_tilted_fills(msp, doc):
    # Hatches and a polyline of the leaning plane, one raised off it.
    tilted, at = tilted_plane()
    h = msp.add_hatch(color=1, dxfattribs=tilted)
    h.dxf.elevation = (0, 0, 6)
    (x0, y0), (x1, y1), (x2, y2), (x3, y3) = at(10, 45, 6), at(40, 45, 6), at(40, 68, 6), at(10, 68, 6)
    h.paths.add_polyline_path([(x0, y0, 0.6), (x1, y1, 0), (x2, y2, 0), (x3, y3, 0)], is_closed=True, flags=1)
    p = msp.add_hatch(color=3, dxfattribs=tilted)
    p.dxf.elevation = (0, 0, -4)
    p.set_pattern_fill("DASHES", color=3, definition=[[10, (1, 2), (0, 4), [4, -2]]])
    p.paths.add_polyline_path([at(55, 45, -4), at(90, 45, -4), at(90, 68, -4), at(55, 68, -4)], is_closed=True,
                              flags=1)
    e = msp.add_hatch(color=5, dxfattribs=tilted)
    path = e.paths.add_edge_path()
    edge = path.add_ellipse(at(25, 20), major_axis=(12, 5), ratio=0.5, start_angle=30, end_angle=280, ccw=True)
    path.add_line(edge.end_point, edge.start_point)
    x, y = at(55, 8, 0)
    poly = msp.add_polyline2d([(x, y), (x + 20, y), (x + 20, y + 12)], dxfattribs=tilted)
    poly.vertices[0].dxf.bulge = 0.8


FIXTURES = {
    "curves": fixture_curves,
    "bulges": fixture_bulges,
    "solids": fixture_solids,
    "hatch_solid": fixture_hatch_solid,
    "hatch_edges": fixture_hatch_edges,
    "hatch_pattern": fixture_hatch_pattern,
    "splines": fixture_splines,
    "splines_fit": fixture_splines_fit,
    "texts": fixture_texts,
    "mtext": fixture_mtext,
    "layers": fixture_layers,
    "inserts": fixture_inserts,
    "dimension": fixture_dimension,
    "groups": fixture_groups,
    "ocs_curves": fixture_ocs_curves,
    "ocs_texts": fixture_ocs_texts,
    "ocs_fills": fixture_ocs_fills,
    "ocs_tilted": fixture_ocs_tilted,
    "ocs_tilted_fills": fixture_ocs_tilted_fills,
}

# Linetypes as the usual definition file has them: [total length, dash > 0, gap < 0, dot 0, ...].
LINETYPES = {
    "DASHED": [0.75, 0.5, -0.25],
    "HIDDEN": [0.375, 0.25, -0.125],
    "CENTER": [2.0, 1.25, -0.25, 0.25, -0.25],
    "PHANTOM": [2.5, 1.25, -0.25, 0.25, -0.25, 0.25, -0.25],
    "DASHDOT": [1.0, 0.5, -0.25, 0.0, -0.25],
    "DOT": [0.25, 0.0, -0.25],
}
LTSCALE = 8.0
# The renderer draws a dot as a dash of this many units (1.2 pixels: fainter ones are paper to
# the comparison), added to the pattern's length.
DOT_DASH = 0.3
LTYPE_CONFIG = Configuration.defaults().with_changes(min_dash_length=DOT_DASH)


def linetypes(doc):
    """The linetypes and the drawing's linetype scale: at 8 a DASHED dash is 4 units (16
    pixels) and its gap 2 (8 pixels), wide enough that a gap drawn over shows."""
    doc.header["$LTSCALE"] = LTSCALE
    for name, pattern in LINETYPES.items():
        doc.linetypes.add(name, pattern)


def ltype(doc, name, ltscale, twin):
    """The linetype an entity of linetype `name` and scale `ltscale` is given. The renderer
    draws a dot as a dash of DOT_DASH units that it adds to the pattern's length: a twin's dotted
    linetype takes as much off the gap after each dot, for the scale it is drawn at."""
    pattern = LINETYPES[name][1:]
    if not twin or 0.0 not in pattern:
        return name
    scale = LTSCALE * ltscale
    twin_name = "%s_%g" % (name, scale)
    if twin_name not in doc.linetypes:
        shortened = [e + DOT_DASH / scale if i > 0 and pattern[i - 1] == 0 and e < 0 else e for i, e in enumerate(pattern)]
        doc.linetypes.add(twin_name, [sum(abs(e) for e in shortened)] + shortened)
    return twin_name


def circle(layout, center, r, twin, dxfattribs):
    """A circle. The renderer runs a whole circle clockwise (its path turns round where it closes
    on itself): a twin's is an arc just short of the whole turn, which runs as the circle does."""
    if twin:
        return layout.add_arc(center, r, 0, 360 - 1e-4, dxfattribs=dxfattribs)
    return layout.add_circle(center, r, dxfattribs=dxfattribs)


def fixture_ltype_line(msp, doc, twin=False):
    linetypes(doc)
    msp.add_line((10, 66), (90, 66), dxfattribs={"linetype": "DASHED"})
    msp.add_line((10, 56), (90, 56), dxfattribs={"linetype": "CENTER"})
    msp.add_line((10, 46), (90, 46), dxfattribs={"linetype": "PHANTOM", "ltscale": 0.8})
    msp.add_line((10, 8), (80, 36), dxfattribs={"linetype": "HIDDEN", "ltscale": 2})
    msp.add_line((10, 26), (55, 26), dxfattribs={"linetype": "dashed", "ltscale": 2})  # names in any case


def fixture_ltype_dot(msp, doc, twin=False):
    linetypes(doc)
    msp.add_line((10, 60), (90, 60), dxfattribs={"linetype": ltype(doc, "DOT", 1.5, twin), "ltscale": 1.5})
    msp.add_line((10, 40), (90, 40), dxfattribs={"linetype": ltype(doc, "DASHDOT", 1, twin)})
    msp.add_line((10, 15), (90, 25), dxfattribs={"linetype": ltype(doc, "DASHDOT", 1.5, twin), "ltscale": 1.5})


def fixture_ltype_arc(msp, doc, twin=False):
    linetypes(doc)
    msp.add_arc((30, 35), 20, 20, 250, dxfattribs={"linetype": "DASHED"})
    circle(msp, (72, 38), 18, twin, {"linetype": "CENTER"})
    circle(msp, (72, 38), 8, twin, {"linetype": "HIDDEN", "ltscale": 2})


def fixture_ltype_ellipse(msp, doc, twin=False):
    linetypes(doc)
    # A whole ellipse (a twin's just short of the whole turn, as circles) and an arc of one.
    msp.add_ellipse((30, 40), major_axis=(20, 8), ratio=0.6, start_param=0, end_param=2 * math.pi - (1e-6 if twin else 0),
                    dxfattribs={"linetype": "HIDDEN", "ltscale": 2})
    msp.add_ellipse((72, 38), major_axis=(0, 25), ratio=0.6, start_param=0.5, end_param=4.5,
                    dxfattribs={"linetype": "DASHED"})


POLY = [(10, 10), (37, 10), (37, 33), (13, 30)]  # sides of 27, 23 and 24.2 units: no whole repeats


def segments(msp, points, closed, dxfattribs):
    """A polyline whose linetype starts again at each vertex, as a twin draws it: its segments
    as lines."""
    for a, b in zip(points, points[1:] + (points[:1] if closed else [])):
        msp.add_line(a, b, dxfattribs=dxfattribs)


def fixture_ltype_lwpolyline(msp, doc, twin=False):
    # Flag 128 runs the pattern on across the vertices (and round a bulge); without it the
    # pattern starts again at each vertex.
    linetypes(doc)
    runs_on = msp.add_lwpolyline([(10, 45, 0, 0, 0), (40, 45, 0, 0, 0.6), (60, 58, 0, 0, 0), (85, 70, 0, 0, 0),
                                  (85, 45)], format="xyseb", dxfattribs={"linetype": "DASHED"})
    runs_on.dxf.flags = runs_on.dxf.flags | 128
    square = [(x + 50, y) for x, y in POLY]
    if twin:
        segments(msp, square, True, {"linetype": "CENTER"})
        segments(msp, POLY, False, {"linetype": "DASHED", "ltscale": 0.75})
    else:
        msp.add_lwpolyline(square, close=True, dxfattribs={"linetype": "CENTER"})
        msp.add_lwpolyline(POLY, dxfattribs={"linetype": "DASHED", "ltscale": 0.75})


def fixture_ltype_polyline(msp, doc, twin=False):
    linetypes(doc)
    runs_on = msp.add_polyline2d([(10, 45), (40, 45), (60, 58), (85, 70), (85, 45)], dxfattribs={"linetype": "DASHED"})
    runs_on.vertices[1].dxf.bulge = -0.5
    runs_on.dxf.flags = runs_on.dxf.flags | 128
    if twin:
        segments(msp, POLY, True, {"linetype": "CENTER"})
    else:
        msp.add_polyline2d(POLY, close=True, dxfattribs={"linetype": "CENTER"})


def fixture_ltype_spline(msp, doc, twin=False):
    linetypes(doc)
    msp.add_open_spline([(10, 10), (20, 60), (40, 5), (50, 60), (60, 30)], degree=3, dxfattribs={"linetype": "DASHED"})
    s = msp.add_spline(fit_points=[(60, 60), (75, 68), (85, 50), (90, 20)], dxfattribs={"linetype": "CENTER"})
    s.dxf.flags = 0


def fixture_ltype_bylayer(msp, doc, twin=False):
    # Entities by layer take their layer's linetype, their own scale still applying; an entity
    # of its own linetype (continuous here) keeps it; the pattern lines of a hatch on a dashed
    # layer keep their own dashes (solid lines here).
    linetypes(doc)
    doc.layers.add("DASH", linetype="DASHED")
    doc.layers.add("CTR", linetype="CENTER", color=1)
    msp.add_line((10, 66), (90, 66), dxfattribs={"layer": "DASH"})
    msp.add_line((10, 58), (90, 58), dxfattribs={"layer": "DASH", "ltscale": 0.5})
    msp.add_line((10, 50), (90, 50), dxfattribs={"layer": "DASH", "linetype": "Continuous"})
    circle(msp, (25, 25), 14, twin, {"layer": "CTR"})
    h = msp.add_hatch(color=3, dxfattribs={"layer": "DASH"})
    h.set_pattern_fill("ANSI31", color=3, scale=1.0)
    h.paths.add_polyline_path([(55, 10), (90, 10), (90, 40), (55, 40)], is_closed=True, flags=1)


def fixture_ltype_byblock(msp, doc, twin=False):
    # A block's by-block parts take the insert's linetype (its own, or its layer's when by
    # layer), its layer-0 parts by layer the insert's layer's; the dashes are scaled with the
    # insert; by block outside any block is continuous.
    linetypes(doc)
    doc.layers.add("CTR", linetype="CENTER", color=5)

    def mark(name, ltscale):
        blk = doc.blocks.new(name)
        blk.add_line((-12, 0), (12, 0), dxfattribs={"linetype": "BYBLOCK", "ltscale": ltscale})
        circle(blk, (0, 0), 8, twin, {"linetype": "BYBLOCK", "ltscale": ltscale})
        blk.add_line((-12, -10), (12, -10), dxfattribs={"ltscale": ltscale})  # layer 0, by layer

    mark("MARK", 1.0)
    msp.add_blockref("MARK", (22, 55), dxfattribs={"linetype": "DASHED"})
    msp.add_blockref("MARK", (70, 55), dxfattribs={"layer": "CTR"})
    # Scaled 1.5: a twin's block has its linetype scales times 1.5 instead.
    if twin:
        mark("MARK15", 1.5)
    msp.add_blockref("MARK15" if twin else "MARK", (30, 22), dxfattribs={"linetype": "HIDDEN", "xscale": 1.5,
                                                                          "yscale": 1.5})
    msp.add_line((60, 10), (92, 30), dxfattribs={"linetype": "BYBLOCK"})


TWINS = {
    "ltype_dot": fixture_ltype_dot,
    "ltype_arc": fixture_ltype_arc,
    "ltype_ellipse": fixture_ltype_ellipse,
    "ltype_lwpolyline": fixture_ltype_lwpolyline,
    "ltype_polyline": fixture_ltype_polyline,
    "ltype_bylayer": fixture_ltype_bylayer,
    "ltype_byblock": fixture_ltype_byblock,
}

FIXTURES.update({
    "ltype_line": fixture_ltype_line,
    "ltype_dot": fixture_ltype_dot,
    "ltype_arc": fixture_ltype_arc,
    "ltype_ellipse": fixture_ltype_ellipse,
    "ltype_lwpolyline": fixture_ltype_lwpolyline,
    "ltype_polyline": fixture_ltype_polyline,
    "ltype_spline": fixture_ltype_spline,
    "ltype_bylayer": fixture_ltype_bylayer,
    "ltype_byblock": fixture_ltype_byblock,
})

BINARY = ("layers", "dimension")


def render(doc, png, config=None):
    fig = plt.figure(figsize=(PIXELS[0] / 100, PIXELS[1] / 100), dpi=100)
    ax = fig.add_axes([0, 0, 1, 1])
    ctx = RenderContext(doc)
    props = LayoutProperties.from_layout(doc.modelspace())
    props.set_colors("#ffffff")
    ctx.set_current_layout(doc.modelspace())
    out = MatplotlibBackend(ax, adjust_figure=False)
    Frontend(ctx, out, config=config or Configuration.defaults()).draw_layout(doc.modelspace(), finalize=True, layout_properties=props)
    ax.set_aspect("auto")
    ax.set_xlim(0, W)
    ax.set_ylim(0, H)
    ax.set_axis_off()
    fig.savefig(png, dpi=100, facecolor="#ffffff")
    plt.close(fig)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "pictures")
    only = set(sys.argv[2:])
    os.makedirs(folder, exist_ok=True)
    for name, build in FIXTURES.items():
        if only and name not in only:
            continue
        doc, msp = new_drawing()
        build(msp, doc)
        dxf = os.path.join(folder, name + ".dxf")
        doc.saveas(dxf)
        if name in BINARY:
            doc.saveas(os.path.join(folder, name + "_binary.dxf"), fmt="bin")
        config = LTYPE_CONFIG if name.startswith("ltype_") else None
        if name in TWINS:
            twin, twin_msp = new_drawing()
            TWINS[name](twin_msp, twin, twin=True)
            twin_dxf = os.path.join(folder, name + "_twin.dxf")
            twin.saveas(twin_dxf)
            render(ezdxf.readfile(twin_dxf), os.path.join(folder, name + ".png"), config)
            os.remove(twin_dxf)
        else:
            render(ezdxf.readfile(dxf), os.path.join(folder, name + ".png"), config)
        print(name)


if __name__ == "__main__":
    main()
