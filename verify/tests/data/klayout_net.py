# KLayout's view of one net: reads the boxes of a layout file, connects
# metal, via and metal2 (metal-via and via-metal2), extracts and probes the
# net at the seed point (top layer first, as the interconnect search seeds
# on the last box of the table), then prints per layer the shape count and
# area of the net, and the time of connectivity and probe alone.
# klayout -b -r klayout_net.py -rd infile=L.msk -rd seed=X,Y[;X,Y...]
import re
import time

import pya

codes = ["ME", "VI", "M2"]
ly = pya.Layout()
ly.dbu = 0.001
top = ly.create_cell("TOP")
index = {c: ly.layer(k + 1, 0) for k, c in enumerate(codes)}
pattern = re.compile(r"^REC\((-?\d+),(-?\d+),(\d+),(\d+),(\w\w)")
with open(infile, encoding="cp1252") as f:
    for line in f:
        m = pattern.match(line)
        if not m or m.group(5) not in index:
            continue
        x, y, w, h = (int(v) for v in m.groups()[:4])
        top.shapes(index[m.group(5)]).insert(pya.Box(x, y, x + w, y + h))

# one seed, or several separated by ';' (one run for many probes)
for point in seed.split(";"):
    sx, sy = (int(v) for v in point.split(","))
    t0 = time.time()
    l2n = pya.LayoutToNetlist(pya.RecursiveShapeIterator(ly, top, []))
    regions = {c: l2n.make_layer(index[c], c) for c in codes}
    for c in codes:
        l2n.connect(regions[c])
    l2n.connect(regions["ME"], regions["VI"])
    l2n.connect(regions["VI"], regions["M2"])
    l2n.extract_netlist()
    net = None
    for c in reversed(codes):
        net = l2n.probe_net(regions[c], pya.DPoint(sx * ly.dbu, sy * ly.dbu))
        if net is not None:
            break
    t1 = time.time()
    print("SEED %d,%d" % (sx, sy))
    for c in codes:
        if net is None:
            print("LAYER %s 0 0" % c)
            continue
        r = l2n.shapes_of_net(net, regions[c], True)
        print("LAYER %s %d %d" % (c, r.count(), r.area()))
    print("TIME %.6f" % (t1 - t0))
