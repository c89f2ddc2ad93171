// A switch in Thumb code: the compiler dispatches with LDR Rx, [Rb, Ri]; MOV PC, Rx.
__attribute__((noinline)) int thumb_sub(int v) { return v - 3; }
__attribute__((noinline)) int thumb_shift(int v) { return v >> 1; }

__attribute__((noinline)) int step_thumb(unsigned op, int value) {
    switch (op) {
    case 0: return thumb_sub(value) + 1;
    case 1: return thumb_shift(value) * 3;
    case 2: return thumb_sub(value) - 7;
    case 3: return thumb_shift(value) ^ 5;
    case 4: return thumb_sub(value) << 2;
    case 5: return value * 9;
    }
    return 0;
}
