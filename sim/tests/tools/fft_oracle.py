# The amplitude spectrum of a sample file by numpy: the mean of the stored
# samples removed, the Blackman window of the program, missing samples 0.
# usage: fft_oracle.py SAMPLES N ; prints N/2+1 magnitudes
import sys
import numpy as np

s = np.loadtxt(sys.argv[1], ndmin=1)
n = int(sys.argv[2])
s = s[:n]
i = np.arange(len(s))
a = 2 * np.pi * (i + n / 2) / n
w = 0.42 + 0.5 * np.cos(a) + 0.08 * np.cos(2 * a)
x = np.zeros(n)
x[:len(s)] = (s - s.mean()) * w
for m in np.abs(np.fft.rfft(x)) / (n / 2):
    print(repr(float(m)))
