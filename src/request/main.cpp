// Placeholder entry point while the request dialogue is being built.
int main() { return 0; }
