// A library the mapped test library imports from (one function by ordinal only) and forwards to.
extern "C" int DepAdd(int a, int b) { return a + b + 1000; }
extern "C" const char* DepName() { return "ytkmapdep"; }
