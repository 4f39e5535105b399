// A small program whose executable the version record tests read.
int main() { return 0; }
