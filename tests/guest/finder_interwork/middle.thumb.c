/* Thumb code between ARM functions: 2 becomes 6, 31, then 30. */
int arm_inner(int v);

__attribute__((noinline)) int thumb_leaf(int v) { return v + 4; }

__attribute__((noinline)) int thumb_middle(int v) { return arm_inner(thumb_leaf(v)) - 1; }
