// A return code that no header declares, for the check's own test.
int probe(int refused) {
    if (refused > 1) return -18;
    return refused ? -20 : 0;
}
