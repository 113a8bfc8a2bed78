// A two-bit counter: counts on the falling edge of clk, rst high clears it
module count2(clk, rst, q0, q1);
input clk, rst;
output q0, q1;
wire d1, nq0, nq1;
xor x1(d1, q1, q0);
dreg r0(q0, nq0, nq0, rst, clk);
dreg r1(q1, nq1, d1, rst, clk);
endmodule
// clk CLK 20 20
// rst PWL 0 1 30 0
