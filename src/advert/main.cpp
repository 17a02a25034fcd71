// Placeholder entry point while the advertisement is being built.
int main() { return 0; }
