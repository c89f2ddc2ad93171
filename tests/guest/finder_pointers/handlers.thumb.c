/* Three Thumb arithmetic steps; chained from 101 they give 303, 378, 369. */
__attribute__((noinline)) int handler_t0(int v) { return v * 3; }
__attribute__((noinline)) int handler_t1(int v) { return v ^ 0x55; }
__attribute__((noinline)) int handler_t2(int v) { return v - 9; }
