"""vzextract over every archive of tests/data: each member under its manifest name with its
manifest digest, the broken ones failing as the engine defines (vzextract_fixtures.py)."""
import os
import unittest

import vzextract_fixtures


class EveryFixture(unittest.TestCase):
    def test_members_land_under_their_names_with_their_bytes(self):
        lines = []
        passed, failed = vzextract_fixtures.check([os.environ["VZEXTRACT_BIN"]], report=lines.append)
        self.assertEqual(failed, 0, "\n".join(lines))
        self.assertGreater(passed, 40)


if __name__ == "__main__":
    unittest.main()
