"""A small model of an xterm screen: enough of the control sequences that
ncurses sends for TERM=xterm to follow what the viewer draws, byte by byte.

Besides the cells and the cursor it keeps the cursor's visibility and
whether the alternate screen is in use, and it counts the updates of one
watched field
(row 7, the frequency): every run of characters written into the field that
does not continue the run before it is one update."""

ESC = 0x1B


class ScreenModel:
    def __init__(self, rows=25, columns=80, watched=(7, 3, 8)):
        self.rows, self.columns = rows, columns
        self.cells = [[" "] * columns for _ in range(rows)]
        self.row, self.column = 1, 1
        self.pending_wrap = False
        self.top, self.bottom = 1, rows
        self.saved = (1, 1)
        self.cursor_visible = True
        self.alternate = False
        self.watched = watched
        self.field_updates = 0
        self._last_put = None
        self._state = "ground"
        self._parameters = b""
        self._last_character = " "

    # -- reading -----------------------------------------------------------
    def text(self, row):
        return "".join(self.cells[row - 1])

    def screen(self):
        return [self.text(row) for row in range(1, self.rows + 1)]

    # -- feeding -----------------------------------------------------------
    def feed(self, data):
        for byte in data:
            self._byte(byte)

    def _byte(self, byte):
        state = self._state
        if state == "ground":
            if byte == ESC:
                self._state = "escape"
            elif byte >= 0x20 and byte != 0x7F:
                self._put(chr(byte))
            else:
                self._control(byte)
        elif state == "escape":
            self._escape(byte)
        elif state == "csi":
            if 0x40 <= byte <= 0x7E:
                self._state = "ground"
                self._csi(chr(byte), self._parameters.decode("ascii", "replace"))
            else:
                self._parameters += bytes([byte])
        elif state == "osc":
            if byte == 0x07:
                self._state = "ground"
            elif byte == ESC:
                self._state = "osc-escape"
        elif state == "osc-escape":
            self._state = "ground" if byte == ord("\\") else "osc"
        elif state == "charset":
            self._state = "ground"

    def _control(self, byte):
        if byte == 0x0D:
            self._move(self.row, 1)
        elif byte in (0x0A, 0x0B, 0x0C):
            self._line_feed()
        elif byte == 0x08:
            self._move(self.row, max(1, self.column - 1))
        elif byte == 0x09:
            self._move(self.row, min(self.columns, (self.column - 1) // 8 * 8 + 9))

    def _escape(self, byte):
        character = chr(byte)
        self._state = "ground"
        if character == "[":
            self._state, self._parameters = "csi", b""
        elif character == "]":
            self._state = "osc"
        elif character in "()*+":
            self._state = "charset"
        elif character == "7":
            self.saved = (self.row, self.column)
        elif character == "8":
            self._move(*self.saved)
        elif character == "D":
            self._line_feed()
        elif character == "E":
            self._line_feed()
            self._move(self.row, 1)
        elif character == "M":
            if self.row == self.top:
                self._scroll_down(1)
            else:
                self._move(max(1, self.row - 1), self.column)
        elif character == "c":
            self.__init__(self.rows, self.columns, self.watched)

    def _csi(self, final, parameters):
        private = parameters.startswith("?") or parameters.startswith(">")
        numbers = [int(p) if p.isdigit() else 0 for p in parameters.lstrip("?>").split(";")]
        first = numbers[0] if numbers and numbers[0] else 1
        if private and final in "hl":
            for mode in numbers:
                if mode == 25:
                    self.cursor_visible = final == "h"
                elif mode in (47, 1047, 1049):
                    self.alternate = final == "h"
            return
        if private or final in "mhlnc":
            return
        if final in "Hf":
            row = numbers[0] if numbers[0] else 1
            column = numbers[1] if len(numbers) > 1 and numbers[1] else 1
            self._move(row, column)
        elif final == "A":
            self._move(max(self.top if self.row >= self.top else 1, self.row - first), self.column)
        elif final == "B":
            self._move(min(self.bottom if self.row <= self.bottom else self.rows,
                           self.row + first), self.column)
        elif final == "C":
            self._move(self.row, self.column + first)
        elif final == "D":
            self._move(self.row, self.column - first)
        elif final == "E":
            self._move(self.row + first, 1)
        elif final == "F":
            self._move(self.row - first, 1)
        elif final in "G`":
            self._move(self.row, first)
        elif final == "d":
            self._move(first, self.column)
        elif final == "J":
            self._erase_display(numbers[0])
        elif final == "K":
            self._erase_line(numbers[0])
        elif final == "X":
            for column in range(self.column, min(self.columns, self.column + first - 1) + 1):
                self.cells[self.row - 1][column - 1] = " "
        elif final == "b":
            for _ in range(first):
                self._put(self._last_character)
        elif final == "r":
            top = numbers[0] if numbers[0] else 1
            bottom = numbers[1] if len(numbers) > 1 and numbers[1] else self.rows
            self.top, self.bottom = top, bottom
            self._move(1, 1)
        elif final == "S":
            self._scroll_up(first)
        elif final == "T":
            self._scroll_down(first)
        elif final == "L":
            self._insert_lines(first)
        elif final == "M":
            self._delete_lines(first)
        elif final == "@":
            line = self.cells[self.row - 1]
            for _ in range(first):
                line.insert(self.column - 1, " ")
                line.pop()
        elif final == "P":
            line = self.cells[self.row - 1]
            for _ in range(first):
                line.pop(self.column - 1)
                line.append(" ")

    # -- effects -----------------------------------------------------------
    def _move(self, row, column):
        self.row = min(max(row, 1), self.rows)
        self.column = min(max(column, 1), self.columns)
        self.pending_wrap = False

    def _put(self, character):
        if self.pending_wrap:
            self.pending_wrap = False
            self.column = 1
            self._line_feed()
        self.cells[self.row - 1][self.column - 1] = character
        self._last_character = character
        self._count(self.row, self.column)
        if self.column == self.columns:
            self.pending_wrap = True
        else:
            self.column += 1

    def _count(self, row, column):
        watched_row, first, last = self.watched
        inside = row == watched_row and first <= column <= last
        if inside and self._last_put != (row, column - 1):
            self.field_updates += 1
        self._last_put = (row, column) if inside else None

    def _line_feed(self):
        self.pending_wrap = False
        if self.row == self.bottom:
            self._scroll_up(1)
        elif self.row < self.rows:
            self.row += 1

    def _blank(self):
        return [" "] * self.columns

    def _scroll_up(self, count):
        for _ in range(count):
            del self.cells[self.top - 1]
            self.cells.insert(self.bottom - 1, self._blank())

    def _scroll_down(self, count):
        for _ in range(count):
            del self.cells[self.bottom - 1]
            self.cells.insert(self.top - 1, self._blank())

    def _insert_lines(self, count):
        if self.top <= self.row <= self.bottom:
            for _ in range(count):
                del self.cells[self.bottom - 1]
                self.cells.insert(self.row - 1, self._blank())

    def _delete_lines(self, count):
        if self.top <= self.row <= self.bottom:
            for _ in range(count):
                del self.cells[self.row - 1]
                self.cells.insert(self.bottom - 1, self._blank())

    def _erase_line(self, mode):
        line = self.cells[self.row - 1]
        span = {0: range(self.column - 1, self.columns), 1: range(0, self.column),
                2: range(0, self.columns)}.get(mode, range(0))
        for index in span:
            line[index] = " "

    def _erase_display(self, mode):
        if mode == 0:
            self._erase_line(0)
            rows = range(self.row + 1, self.rows + 1)
        elif mode == 1:
            self._erase_line(1)
            rows = range(1, self.row)
        else:
            rows = range(1, self.rows + 1)
        for row in rows:
            self.cells[row - 1] = self._blank()
