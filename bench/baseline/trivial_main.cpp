// The baseline of the start-up benchmark: a program that does nothing, linked to
// the same libraries as the game (every one of them loaded at start), so the
// difference is what the game does before its first frame.
int main() { return 0; }
