// A one-bit full adder in gates: s = a ^ b ^ cin, cout the majority
module fulladd(a, b, cin, s, cout);
input a, b, cin;
output s, cout;
wire p, g, t;
xor x1(p, a, b);
xor x2(s, p, cin);
nand n1(g, a, b);
nand n2(t, p, cin);
nand n3(cout, g, t);
endmodule
// a CLK 20 20
// b CLK 40 40
// cin CLK 80 80
