var i: integer; s: string;
type TA= array[1..#3] ovar a: оооооооооооооо