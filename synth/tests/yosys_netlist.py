#!/usr/bin/env python3
"""Converts yosys' gate-level Verilog (write_verilog -noattr -noexpr after
abc -g AND,NAND,OR,NOR,XOR,XNOR) into the netlist dialect our compiler reads:
one positional instance per line, output first; buses flattened (a[1] -> a_1);
assigns merged; $_NOT_ -> inv; $_DFF_NP0_ -> dreg; constants -> vss/vdd.

usage: yosys_netlist.py IN.v OUT.v [comment lines appended after endmodule...]
"""
import re
import sys

GATES = {"$_AND_": "and", "$_NAND_": "nand", "$_OR_": "or", "$_NOR_": "nor",
         "$_XOR_": "xor", "$_XNOR_": "xnor", "$_NOT_": "inv", "$_BUF_": "buf"}


def flat(name):
    name = name.strip().lstrip("\\")
    if name in ("1'h0", "1'b0"):
        return "vss"
    if name in ("1'h1", "1'b1"):
        return "vdd"
    m = re.fullmatch(r"(\S+?)\s*\[(\d+)\]", name)
    if m:
        name = m.group(1) + "_" + m.group(2)
    return re.sub(r"[^A-Za-z0-9_$]", "_", name)


def main():
    text = open(sys.argv[1]).read()
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    module = re.search(r"module\s+(\S+?)\s*\(", text).group(1)
    ports, inputs, outputs = [], [], []
    for kind, rng, names in re.findall(r"^\s*(input|output)\s+(?:reg\s+)?(\[\d+:\d+\])?\s*([^;]+);", text, re.M):
        bits = [None]
        if rng:
            hi, lo = map(int, rng[1:-1].split(":"))
            bits = list(range(min(hi, lo), max(hi, lo) + 1))
        for n in names.split(","):
            n = n.strip()
            for b in bits:
                f = flat(n if b is None else "%s[%d]" % (n, b))
                ports.append(f)
                (inputs if kind == "input" else outputs).append(f)
    # assigns: one name per net, a port's name where the net has one
    parent = {}

    def find(x):
        while parent.get(x, x) != x:
            x = parent[x]
        return x

    aliases = []
    for lhs, rhs in re.findall(r"assign\s+(.+?)\s*=\s*(.+?)\s*;", text):
        a, b = find(flat(lhs)), find(flat(rhs))
        if a == b:
            continue
        if a in ports and b in ports:
            aliases.append((a, b))  # two ports on one net: a buffer joins them
            continue
        if a in ports or b in ("vss", "vdd"):
            a, b = b, a
        parent[a] = b
    cells = []
    for typ, name, body in re.findall(r"\\(\$_\w+_)\s+(.+?)\s*\((.*?)\);", text, re.S):
        pins = {p: find(flat(n)) for p, n in re.findall(r"\.(\w+)\((.*?)\)\s*(?:,|$)", body.strip(), re.M)}
        inst = "g" + flat(name).strip("_")
        if typ == "$_DFF_NP0_":
            q = pins["Q"]
            cells.append("dreg %s(%s, %s_n, %s, %s, %s);" % (inst, q, q, pins["D"], pins["R"], pins["C"]))
        elif typ in GATES:
            ins = [pins[p] for p in ("A", "B") if p in pins]
            cells.append("%s %s(%s, %s);" % (GATES[typ], inst, pins["Y"], ", ".join(ins)))
        else:
            sys.exit("unsupported cell " + typ)
    for k, (a, b) in enumerate(aliases):
        out, src = (a, b) if a in outputs else (b, a)
        cells.append("buf alias%d(%s, %s);" % (k, out, src))
    lines = []
    for k in range(0, len(ports), 8):
        chunk = ", ".join(ports[k:k + 8])
        head = "module %s(" % module if k == 0 else "  "
        tail = ");" if k + 8 >= len(ports) else ","
        lines.append(head + chunk + tail)
    for kind, names in (("input", inputs), ("output", outputs)):
        for k in range(0, len(names), 8):
            lines.append("%s %s;" % (kind, ", ".join(names[k:k + 8])))
    lines += cells
    lines.append("endmodule")
    lines += sys.argv[3:]
    for l in lines:
        if len(l) > 120:
            sys.exit("line longer than 120 characters: " + l)
    with open(sys.argv[2], "w", newline="") as f:
        f.write("".join(l + "\r\n" for l in lines))


if __name__ == "__main__":
    main()
