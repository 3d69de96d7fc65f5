// A program that does nothing but is linked with GDAL, as every host process is: what starting
// costs before any code of ours runs (the dynamic loader mapping and binding GDAL and the
// libraries it depends on). host_start_bench times it beside the host.
int main() { return 0; }
